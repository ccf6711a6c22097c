/*
 * Builds key frames either from a live frame, whose pixels are copied at once, or from a picture
 * file that loadPixels() reads only when asked. Both constructors derive the four working paths
 * from the number and the run's source and destination folders. greyCopy() and thumbnail() load
 * the pixels on demand and cache their results, the grey copy for the key frame's life and the
 * thumbnail until another size is asked for. currentPicturePath() prefers the edited file whenever
 * it exists on disk.
 */
#include "capture/key_frame.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "core/settings.h"

namespace Vortiq {

namespace fs = std::filesystem;

KeyFrameFolders KeyFrameFolders::from(const rotalux::Settings& settings) {
    // Each run numbers its key frames from 0, so each keeps them in folders of its own.
    return {settings.runFolder(settings.editSourceFolder()), settings.runFolder(settings.editDestinationFolder())};
}

std::string KeyFrame::fileName(int32_t number) {
    char name[32];
    // %06d pads with zeros, so 42 gives keyframe_000042.JPG. Numbers above 999999 get more digits.
    std::snprintf(name, sizeof name, "keyframe_%06d.JPG", number);
    return name;
}

KeyFrame::KeyFrame(const RgbImage& frame, Sequence* owner, int32_t number, const KeyFrameFolders& folders)
    : sequence(owner) {
    buildPaths(number, folders);
    picture.resize(frame.width, frame.height);
    rotalux::copy(frame, picture);
    width = picture.width;
    height = picture.height;
    // inMemory makes loadPixels() skip the file, which may not have been written yet.
    pixelsLoaded = true;
    inMemory = true;
}

KeyFrame::KeyFrame(std::string path, Sequence* owner, int32_t number, const KeyFrameFolders& folders)
    : sequence(owner) {
    buildPaths(number, folders);
    // The given path replaces the source-folder path, while the edited, temporary and output paths
    // still follow the number.
    picturePath = std::move(path);
}

void KeyFrame::buildPaths(int32_t number, const KeyFrameFolders& folders) {
    number_ = number;
    const std::string name = fileName(number);
    picturePath = rotalux::joinPath(folders.source, name);
    editedPath = rotalux::joinPath(folders.destination, "edit_final_" + name);
    editTempPath = rotalux::joinPath(folders.destination, "edit_temp_" + name);
    outputPath = rotalux::joinPath(folders.destination, name);
    // An edited picture left by an earlier run under this number would otherwise become
    // this key frame's current picture.
    std::error_code ignored;
    // The error_code overload keeps a missing file or a failed removal from throwing.
    fs::remove(editedPath, ignored);
}

std::string KeyFrame::currentPicturePath() const {
    std::error_code error;
    // An error in the check counts as no edited file, so the original path is returned.
    return fs::is_regular_file(editedPath, error) ? editedPath : picturePath;
}

bool KeyFrame::loadPixels() {
    if (pixelsLoaded) return true;
    if (!inMemory) {
        RgbImage loaded;
        // A failed read leaves picture and the flags as they were.
        if (!rotalux::codecs::loadPicture(picturePath, loaded).ok()) return false;
        picture = std::move(loaded);
    }
    width = picture.width;
    height = picture.height;
    // An empty picture counts as not loaded, so every later call tries again.
    pixelsLoaded = !picture.empty();
    return pixelsLoaded;
}

const ByteImage* KeyFrame::greyCopy() {
    if (grey_) return grey_.get();
    if (!loadPixels()) return nullptr;
    auto grey = std::make_unique<ByteImage>(picture.width, picture.height);
    // On a failed conversion grey_ stays null and the next call retries.
    if (!rotalux::copy(picture, *grey)) return nullptr;
    grey_ = std::move(grey);
    return grey_.get();
}

namespace {

// Thumbnail pixel (x, y) averages picture pixel (trunc(x * sx), trunc(y * sy)) with those of
// its right, lower and lower-right neighbours that lie inside the picture.
void shrinkByAveraging(const RgbImage& picture, RgbImage& thumb) {
    // Scale factors from thumbnail to picture. For 640 x 480 into 160 x 120 they are 4 and 4, so
    // pixel (10, 5) averages (40, 20), (41, 20), (40, 21) and (41, 21).
    const double sx = static_cast<double>(picture.width) / thumb.width;
    const double sy = static_cast<double>(picture.height) / thumb.height;
    for (int32_t y = 0; y < thumb.height; ++y) {
        const int32_t k = static_cast<int32_t>(y * sy);
        // The last picture row or column has no neighbour below or to the right, so 1, 2 or 4
        // pixels are averaged. The division truncates.
        const int32_t rows = k + 1 < picture.height ? 2 : 1;
        for (int32_t x = 0; x < thumb.width; ++x) {
            const int32_t m = static_cast<int32_t>(x * sx);
            const int32_t columns = m + 1 < picture.width ? 2 : 1;
            uint32_t red = 0, green = 0, blue = 0;
            for (int32_t dy = 0; dy < rows; ++dy)
                for (int32_t dx = 0; dx < columns; ++dx) {
                    const rotalux::Rgb8 p = picture.at(m + dx, k + dy);
                    red += p.red;
                    green += p.green;
                    blue += p.blue;
                }
            const uint32_t used = static_cast<uint32_t>(rows * columns);
            thumb.at(x, y) = {static_cast<uint8_t>(red / used), static_cast<uint8_t>(green / used),
                              static_cast<uint8_t>(blue / used)};
        }
    }
}

}  // namespace

const RgbImage* KeyFrame::thumbnail(int32_t w, int32_t h) {
    if (thumbnail_ && thumbnailWidth == w && thumbnailHeight == h) return thumbnail_.get();
    if (w <= 0 || h <= 0 || !loadPixels()) return nullptr;
    // The old thumbnail is freed before the new one is allocated, so the two are never held
    // together.
    thumbnail_.reset();
    auto thumb = std::make_unique<RgbImage>(w, h);
    shrinkByAveraging(picture, *thumb);
    thumbnail_ = std::move(thumb);
    thumbnailWidth = w;
    thumbnailHeight = h;
    return thumbnail_.get();
}

}  // namespace Vortiq
