/*
 * Writes an animation's Flash folder form and reopens its preview page. build first checks
 * everything it can, then creates the small, big and origin folders. It resizes each exported key
 * frame's picture in one batch of picture jobs, copies the player and the unconverted pictures,
 * and writes the animation data, the optional branch strip and, last, the preview page. After that
 * it records the page and the data folder in the settings. writeBranchStrip builds its strip from
 * thumbnails bordered by frameRectangle, and openLastPreview reads the recorded page path back and
 * hands it to an opener.
 */
#include "publish/flash_builder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "codecs/picture_codecs.h"
#include "core/ini_file.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "core/string_table.h"
#include "publish/flash_player_launch.h"
#include "publish/player_source_generator.h"
#include "storage/file_utilities.h"
#include "storage/image_library_reader.h"
#include "storage/picture_resampler.h"
#include "storage/picture_writer.h"

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

// Used as the base class's section and as the section of every settings key read or written here.
constexpr std::string_view kSection = "Flash";
constexpr std::string_view kPreviewPlayer = "PreviewVir3OZodudi.swf";
// Identifiers passed to rotalux::loadString for the two messages openLastPreview returns instead
// of opening a page.
constexpr int kNoFlashYet = 219;
constexpr int kFlashFolderRemoved = 220;
// Colours of the branch strip's fill and of the one-pixel border drawn around each thumbnail.
constexpr rotalux::Rgb8 kStripBackground{228, 237, 248};
constexpr rotalux::Rgb8 kStripFrame{200, 191, 231};

// Lets every failure path be one return statement. A null error only drops the message, and the
// result is always false.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Errors such as a missing parent are swallowed and count as "not a file", as does an empty path.
bool isFile(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && fs::is_regular_file(path, ignored);
}

// Tries the built-in codecs first and uses the image library only when they fail. Only the
// fallback can set error.
bool readPicture(const std::string& path, rotalux::RgbImage& picture, std::string* error) {
    if (rotalux::codecs::loadPicture(path, picture).ok()) return true;
    return readWithImageLibrary(path, picture, error);
}


// Draws the left, right, top and bottom edges of a w×h box whose corner is x0,y0. The box is
// clipped to the image, so a box that runs past the right or bottom edge gets no line on that
// side.
void frameRectangle(rotalux::RgbImage& strip, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    const int32_t right = std::min(x0 + w, strip.width), bottom = std::min(y0 + h, strip.height);
    for (int32_t y = y0; y < bottom; ++y) {
        strip.at(x0, y) = kStripFrame;
        if (x0 + w - 1 < strip.width) strip.at(x0 + w - 1, y) = kStripFrame;
    }
    for (int32_t x = x0; x < right; ++x) {
        strip.at(x, y0) = kStripFrame;
        if (y0 + h - 1 < strip.height) strip.at(x, y0 + h - 1) = kStripFrame;
    }
}

}  // namespace

FlashBuilder::FlashBuilder() : AnimationSerializer(kSection) {}

FlashBuilder::FlashBuilder(rotalux::Settings& settings) : AnimationSerializer(settings, kSection) {}

bool FlashBuilder::writeBranchStrip(const std::vector<KeyFrame*>& frames, const std::string& path,
                                    std::string* error) const {
    // Returns before reading any settings, so an empty list never fails on a bad size.
    if (frames.empty()) return true;
    const int32_t w = settings().getInt(kSection, "SnapshotThumbnailWidth", 40);
    const int32_t h = settings().getInt(kSection, "SnapshotThumbnailHeight", 40);
    // Negative margins are clamped to 0. Non-positive sizes are refused on the next line instead.
    const int32_t mx = std::max(0, settings().getInt(kSection, "SnapshotThumbnailMarginX", 5));
    const int32_t my = std::max(0, settings().getInt(kSection, "SnapshotThumbnailMarginY", 2));
    if (w < 1 || h < 1) return fail(error, "the branch thumbnail size is not positive");
    const auto n = static_cast<int32_t>(frames.size());
    // With the defaults (40×40, margins 5 and 2) and three frames, the strip is 5 + 3·45 = 140
    // wide and 40 + 2·2 = 44 high.
    rotalux::RgbImage strip(mx + n * (w + mx), h + 2 * my);
    // Everything outside the thumbnails is background: the gaps, the margins above and
    // below each thumbnail and the right margin.
    for (int32_t y = 0; y < strip.height; ++y)
        for (int32_t x = 0; x < strip.width; ++x) strip.at(x, y) = kStripBackground;
    for (int32_t k = 0; k < n; ++k) {
        // Each thumbnail sits one margin to the right of the previous one. With the defaults,
        // frame 1 starts at 5 + 45 = 50.
        const int32_t x0 = mx + k * (w + mx);
        rotalux::RgbImage picture, thumbnail;
        // Any one unreadable or unresizable picture fails the whole strip, and this message
        // replaces any message from the reader.
        if (!readPicture(frames[k]->picturePath, picture, error) || !resizePicture(picture, w, h, thumbnail))
            return fail(error, "cannot read the branch picture " + frames[k]->picturePath);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) strip.at(x0 + x, my + y) = thumbnail.at(x, y);
        // The border is drawn over the thumbnail's outermost pixels, so it does not widen the
        // strip.
        frameRectangle(strip, x0, my, w, h);
    }
    if (!rotalux::codecs::saveJpeg(strip, path, 90, error)) return fail(error, "cannot write " + path);
    return true;
}

bool FlashBuilder::build(const std::string& outputPath, const SequenceList& sequences, const KeyFrameList& snapshots,
                         std::string* error) {
    // Trailing slashes are dropped so that filename() yields the folder name: "out/anim/" gives
    // parent "out" and name "anim". A lone "/" is kept, its name is empty, and it is refused
    // below.
    std::string dataFolder = outputPath;
    while (dataFolder.size() > 1 && dataFolder.back() == '/') dataFolder.pop_back();
    const fs::path data(dataFolder);
    const std::string parent = data.has_parent_path() ? data.parent_path().string() : ".";
    const std::string name = data.filename().string();
    // The pictures are numbered by their position in this list, so i.jpg in small, big and origin
    // all refer to the same key frame.
    const std::vector<KeyFrame*> list = collectExportFrames(sequences, snapshots);
    const int32_t scale = rotalux::setting::enlargeScale(kSection).read(settings());
    const int32_t thumbnailWidth = settings().getInt(kSection, "ThumbnailWidth", 120);
    const int32_t thumbnailHeight = settings().getInt(kSection, "ThumbnailHeight", 90);
    // A player that is already beside the data folder is reused. The shipped copy is only needed
    // when that one is missing.
    const std::string player = rotalux::joinPath(parent, kPreviewPlayer);
    const std::string shippedPlayer = rotalux::joinPath(settings().flashHomePreviewFolder(), kPreviewPlayer);

    // Everything that can be known to fail is checked before the first file is written.
    if (list.empty() || name.empty() || name == "." || name == "..")
        return fail(error, list.empty() ? "the animation has no key frame to publish" : "no data folder name in " + outputPath);
    // The big pictures are scale times the small size, so a scale below 1 is refused together with
    // the sizes.
    if (imageWidth < 1 || imageHeight < 1 || scale < 1 || thumbnailWidth < 1 || thumbnailHeight < 1)
        return fail(error, "the Flash picture or thumbnail size is not positive");
    if (!isFile(player) && !isFile(shippedPlayer)) return fail(error, "the preview player " + shippedPlayer + " is missing");

    // The origin folder is a sibling of the data folder, for example "out/anim_origin" for
    // "out/anim".
    const std::string small = rotalux::joinPath(dataFolder, "small"), big = rotalux::joinPath(dataFolder, "big");
    const std::string origin = rotalux::joinPath(parent, name + "_origin");
    for (const std::string& folder : {small, big, origin})
        if (!rotalux::Settings::ensureDirectory(folder)) return fail(error, "cannot create the folder " + folder);

    // Each picture is decoded once for both sizes (and the first also for the thumbnail).
    std::vector<PictureJob> jobs;
    // Each job reads one source picture and writes it at two sizes with the same quality.
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string file = std::to_string(i) + ".jpg";
        jobs.push_back({list[i]->currentPicturePath(),
                        {{rotalux::joinPath(small, file), imageWidth, imageHeight, jpegQuality},
                         {rotalux::joinPath(big, file), scale * imageWidth, scale * imageHeight, jpegQuality}}});
    }
    // front() is valid because an empty list was refused above.
    jobs.front().outputs.push_back({rotalux::joinPath(dataFolder, "thumbnail.jpg"), thumbnailWidth, thumbnailHeight, 90});
    // writePictureJobs is expected to set error itself, so its failure is passed through
    // unchanged.
    if (!writePictureJobs(jobs, kPictureWriterThreads, error)) return false;

    // This copy runs only after the pictures were written, so a failed conversion never leaves a
    // freshly copied player behind.
    if (!isFile(player) && !copyFileReplacing(shippedPlayer, player)) return fail(error, "cannot copy the player to " + player);
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string copy = rotalux::joinPath(origin, std::to_string(i) + ".jpg");
        if (!copyFileReplacing(list[i]->currentPicturePath(), copy)) return fail(error, "cannot write " + copy);
    }
    // Only after every picture file exists is the data file that refers to them written.
    if (!writeAnimationData(list, sequences, dataFolder)) return fail(error, "cannot write the animation data file");

    // Branches are taken from the same export list, so the strip matches the numbering used for
    // the data file.
    const std::vector<KeyFrame*> branches = branchStripFrames(flashSequences(sequences, list));
    const bool hasBranches = !branches.empty();
    // The flag is stored before the strip is written, so a strip failure leaves it set to 1 while
    // no page is written.
    settings().setInt(kSection, "HasSubsequence", hasBranches ? 1 : 0);
    if (hasBranches &&
        !writeBranchStrip(branches, rotalux::joinPath(dataFolder, "subsequences_thumbnail.jpg"), error))
        return false;

    // The page's size follows this animation's branches, not an earlier save's.
    FlashPreviewValues values{name,
                              imageWidth,
                              imageHeight,
                              settings().getBool(kSection, "ShowFrameBorder", false),
                              hasBranches,
                              settings().getInt(kSection, "SnapshotThumbnailHeight", 40),
                              settings().localeClass(),
                              settings().getInt(kSection, "AutoRotateDelay", 0)};
    // The page is a sibling of the data folder, for example "out/anim.html", and names the folder
    // relative to itself.
    const std::string page = rotalux::joinPath(parent, name + ".html");
    // Whole or absent: written beside the target and renamed over it.
    if (!rotalux::writeFileAtomically(page, flashPreviewPageText(values)))
        return fail(error, "cannot write " + page);
    // These two settings are written only after a full success. openLastPreview depends on the
    // second one.
    settings().setString(kSection, "LastFlashDataDir", dataFolder);
    settings().setString(kSection, "PreviewHtmlFullPath", page);
    return true;
}

std::string FlashBuilder::openLastPreview() const {
    // The real opener starts the external .swf player on the page.
    return openLastPreview([](const std::string& path, std::string* error) { return openWithSwfPlayer(path, error); });
}

std::string FlashBuilder::openLastPreview(const FileOpener& open) const {
    const std::string page = settings().getString(kSection, "PreviewHtmlFullPath");
    // An empty setting means no successful build has been recorded yet.
    if (page.empty()) return rotalux::loadString(kNoFlashYet);
    if (!isFile(page)) return rotalux::loadString(kFlashFolderRemoved);
    std::string error;
    // An opener that fails without giving a message still produces a message naming the page.
    if (!open(page, &error)) return error.empty() ? "cannot open " + page : error;
    return {};
}

}  // namespace Vortiq
