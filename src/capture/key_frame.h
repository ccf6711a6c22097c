#pragma once
// One picture of an animation: its working files under the data root's images folder, its
// pixels (captured live or loaded from its file on demand), the caches the editors use, and
// the branches that hang on it. Key frames are owned by the Animation; everything else holds
// plain pointers to them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_image.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

using rotalux::ByteImage;
using rotalux::RgbImage;

class Sequence;

// The folders the four working paths are built from: the images folder's "src" and "dest".
struct KeyFrameFolders {
    std::string source;
    std::string destination;

    static KeyFrameFolders from(const rotalux::Settings& settings);
};

// A picture held for a key frame by a library outside the capture subsystem (the publishing
// code keeps its image-library copy here); released with the key frame.
class KeyFrameAttachment {
public:
    virtual ~KeyFrameAttachment() = default;
};

class KeyFrame {
public:
    // "keyframe_" + the number with six digits + ".JPG".
    static std::string fileName(int32_t number);

    // From a live frame: a deep copy of its pixels. Deletes a leftover edited picture of
    // the same number.
    KeyFrame(const RgbImage& frame, Sequence* sequence, int32_t number, const KeyFrameFolders& folders);
    // From a picture file (import, snapshot, data file): no pixels until loadPixels().
    KeyFrame(std::string path, Sequence* sequence, int32_t number, const KeyFrameFolders& folders);
    KeyFrame(const KeyFrame&) = delete;
    KeyFrame& operator=(const KeyFrame&) = delete;

    int32_t number() const { return number_; }

    // The picture every editor and output reads: the edited picture when that file exists,
    // else the captured or imported one.
    std::string currentPicturePath() const;

    // Reads the picture from picturePath unless the pixels are already there. False (and
    // nothing changed) when the file cannot be read.
    bool loadPixels();
    // The grey version of the picture, made on first use; null when the pixels cannot be
    // loaded.
    const ByteImage* greyCopy();
    // The picture shrunk to width x height by averaging 2 x 2 neighbourhoods, cached until
    // another size is asked for; null when the pixels cannot be loaded or the size is empty.
    const RgbImage* thumbnail(int32_t width, int32_t height);

    // Flags and values shared with the editors, storage and publishing (their meaning is
    // the animation data file's).
    bool pixelsLoaded = false;
    bool inMemory = false;
    bool deleted = false;
    bool snapshot = false;
    bool selected = false;
    int32_t index = 0;
    int32_t elapsed = 0;  // ms from the start of the turn; 0 outside a turn
    std::string picturePath;
    std::string editedPath;
    std::string editTempPath;
    std::string outputPath;
    int32_t thumbnailWidth = 0;
    int32_t thumbnailHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    RgbImage picture;
    std::unique_ptr<KeyFrameAttachment> libraryImage;
    Sequence* sequence = nullptr;
    std::vector<Sequence*> subSequences;
    std::array<int32_t, 4> adjustments{};         // brightness, contrast, saturation, hue
    std::array<int32_t, 4> adjustmentBaseline{};  // what Reset returns to
    bool editPending = false;

private:
    void buildPaths(int32_t number, const KeyFrameFolders& folders);

    int32_t number_ = 0;
    std::unique_ptr<ByteImage> grey_;
    std::unique_ptr<RgbImage> thumbnail_;
};

}  // namespace Vortiq
