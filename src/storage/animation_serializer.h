#pragma once
// The shared part of every output that carries the animation's pictures and data: the
// export frame list, the numbered output pictures and the animation data file
// ("animationData.xml"). The builders and the data-file loader derive from it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/animation.h"
#include "storage/file_utilities.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

using SequenceList = std::vector<std::unique_ptr<Sequence>>;
using KeyFrameList = std::vector<std::unique_ptr<KeyFrame>>;

class AnimationSerializer {
public:
    // Default picture size and quality of a section without its own values.
    static constexpr int32_t kDefaultImageWidth = 480;
    static constexpr int32_t kDefaultImageHeight = 360;
    static constexpr int32_t kDefaultJpegQuality = 90;

    // Reads ImageWidth, ImageHeight and JpegQuality from the INI section ("Pictures",
    // "Flash" or "HTML5"); an empty section reads nothing and keeps the defaults.
    explicit AnimationSerializer(std::string_view section = {});
    AnimationSerializer(rotalux::Settings& settings, std::string_view section = {});

    rotalux::Settings& settings() const { return settings_; }
    int32_t imageWidth = kDefaultImageWidth;
    int32_t imageHeight = kDefaultImageHeight;
    int32_t jpegQuality = kDefaultJpegQuality;

    // The export frame list: every root key frame that is selected or carries a branch,
    // each followed by the key frames of its branches (attachment order), then the
    // snapshots. Key frames and sequences marked deleted are left out. Positions in the
    // list number the output pictures and the data file's key frames.
    static std::vector<KeyFrame*> collectExportFrames(const SequenceList& sequences, const KeyFrameList& snapshots);
    static std::vector<KeyFrame*> collectExportFrames(const Animation& animation) {
        return collectExportFrames(animation.sequences(), animation.snapshots());
    }

    // Writes each entry's current picture as a JPEG of exactly width x height (aspect
    // ratio ignored): entry i to folder + "/" + i + ".jpg", or, with an empty folder, to
    // the entry's own outputPath. Several pictures are converted at once. False with the
    // failing file's message when a picture cannot be read or written.
    static bool writePictures(const std::vector<KeyFrame*>& list, const std::string& folder, int32_t width,
                              int32_t height, int32_t quality, std::string* error = nullptr);

    // Writes folder + "/animationData.xml" for the list and the sequences, copies the
    // background music to folder + "/music.mp3" and the logo picture to folder + "/logo"
    // + extension when they are set, and records Logo/LocalLogoFileName. Assigns the
    // index of every written sequence and listed key frame. False only when the data file
    // cannot be written (copies that fail are not reported, as the file still describes
    // the animation).
    bool writeAnimationData(const std::vector<KeyFrame*>& list, const SequenceList& sequences,
                            const std::string& folder);

    // Reads folder + "/" + fileName into the animation, which the caller has emptied.
    // Key frame i (snapshots counted) takes the picture folder + "/pictures/" + i + ".jpg".
    // A file that cannot be read or parsed, or whose contents do not make a consistent
    // animation, is refused with false and leaves the animation as it was.
    bool readAnimationData(const std::string& fileName, Animation& animation, const std::string& folder) const;
    // The same from the file's text (folder names the pictures' folder).
    static bool readAnimationDataFromText(const std::string& text, Animation& animation, const std::string& folder);

private:
    rotalux::Settings& settings_;
};

}  // namespace Vortiq
