#pragma once
// The Flash folder form: a data folder with small and big pictures, the animation data
// file, a thumbnail and, with branches, the branch thumbnail strip; beside it a folder of
// the unconverted pictures, the preview player and a preview page that starts the player
// with the data folder as its target (and loads the browser player of .swf files, so the
// page plays in current browsers when served over http).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/animation_serializer.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

inline constexpr int32_t kFlashToolbarHeight = 44;
inline constexpr int32_t kFlashFrameBorder = 5;  // on each side

// What the preview page is written from.
struct FlashPreviewValues {
    std::string dataFolderName;  // the target, relative to the page's folder
    int32_t imageWidth = AnimationSerializer::kDefaultImageWidth;
    int32_t imageHeight = AnimationSerializer::kDefaultImageHeight;
    bool showFrameBorder = false;
    bool hasBranches = false;
    int32_t stripThumbnailHeight = 40;
    std::string localeClass = "LocaleChinese";
    int32_t autoRotateDelay = 0;
};

// The player's size on the page: the picture, the toolbar, the border when shown and the
// branch strip when there are branches.
int32_t flashPreviewWidth(const FlashPreviewValues& values);
int32_t flashPreviewHeight(const FlashPreviewValues& values);
// "target=" + the folder name, then the border, locale and delay parameters. The folder
// name is encoded for the query.
std::string flashPreviewParameters(const FlashPreviewValues& values);
// The whole page (UTF-8, CR LF), attribute values escaped.
std::string flashPreviewPageText(const FlashPreviewValues& values);

// Opens a file (a page or a .swf) for the user; false with a message when it cannot.
using FileOpener = std::function<bool(const std::string& path, std::string* error)>;

class FlashBuilder : public AnimationSerializer {
public:
    static constexpr int32_t kDefaultEnlargeScale = 2;

    // Picture size and quality from section "Flash" of the process-wide settings, or of the
    // given ones.
    FlashBuilder();
    explicit FlashBuilder(rotalux::Settings& settings);

    // Writes the folder form into the data folder outputPath. Refused before anything is
    // written when there is nothing to publish, a size setting is not positive or the
    // preview player is missing; the preview page is written last, so a failure never
    // leaves a page that points at missing files. Records Flash/HasSubsequence,
    // LastFlashDataDir and PreviewHtmlFullPath. False with a message on failure.
    bool build(const std::string& outputPath, const SequenceList& sequences, const KeyFrameList& snapshots,
               std::string* error = nullptr);

    // The strip of branch thumbnails (each key frame's captured or imported picture) as a
    // JPEG at path; nothing (and true) for an empty list.
    bool writeBranchStrip(const std::vector<KeyFrame*>& frames, const std::string& path,
                          std::string* error = nullptr) const;

    // Opens the last preview page with the .swf player (the given opener in tests). Empty
    // on success, else the message to show.
    std::string openLastPreview() const;
    std::string openLastPreview(const FileOpener& open) const;
};

}  // namespace Vortiq
