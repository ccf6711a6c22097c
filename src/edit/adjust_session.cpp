/*
 * Runs the adjust dialog's editing over a list of key frames held as pointers, plus two free
 * helpers. select decodes a reduced copy of one key frame's picture, builds a colour palette from
 * it and queues a full-size rewrite. setValue, reset and adjustAll change key frames' adjustments
 * arrays and editPending flags. preview applies the selected values to the reduced copy, through
 * the palette when one exists. Full-size writes run on worker_ from copied values, and apply waits
 * on worker_ before commitPendingEdits handles the pending key frames.
 */
#include "edit/adjust_session.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include <Magick++.h>

#include "capture/key_frame.h"
#include "codecs/picture_codecs.h"
#include "edit/edit_files.h"
#include "edit/magick_pictures.h"

namespace Vortiq {

// Steps with wrap-around in both directions: index 0, step -1, count 5 gives ((-1) % 5 + 5) % 5 =
// 4, and index 4, step 1 gives 0. The extra + n lifts C++'s negative remainder into range; an
// empty list yields 0.
size_t wrappedIndex(size_t index, int step, size_t count) {
    if (count == 0) return 0;
    const long long n = static_cast<long long>(count);
    return static_cast<size_t>(((static_cast<long long>(index) + step) % n + n) % n);
}

// The same load, adjust and write sequence as a queued job, done at once from the key frame's
// current values; apply hands it to commitPendingEdits.
bool writeAdjustedPicture(const KeyFrame& keyFrame, std::string* error) {
    Magick::Image image;
    if (!loadMagickPicture(keyFrame.currentPicturePath(), image, error)) return false;
    try {
        applyAdjustment(image, Adjustment::fromKeyFrame(keyFrame.adjustments));
    } catch (const std::exception& e) {
        if (error) *error = "cannot adjust " + keyFrame.currentPicturePath() + ": " + e.what();
        return false;
    }
    return writeMagickPicture(image, keyFrame.editTempPath, error);
}

AdjustSession::AdjustSession(std::vector<KeyFrame*> keyFrames, rotalux::ImageSize preview)
    : keyFrames_(std::move(keyFrames)), previewSize_(preview) {
    // The image library is set up before any Magick::Image is made by select.
    ensureImageLibrary();
    beginEditing(keyFrames_, true);
}

AdjustSession::~AdjustSession() { worker_.cancelPending(); }

bool AdjustSession::select(size_t index, std::string* error) {
    // An out-of-range index changes nothing and leaves error untouched.
    if (index >= keyFrames_.size()) return false;
    // The selection moves before loading, so after a failed load the new index is selected with no
    // preview copy and preview() returns an empty image.
    selected_ = static_cast<int32_t>(index);
    KeyFrame* keyFrame = keyFrames_[index];
    previewCopy_.reset();
    palette_.reset();
    // A JPEG is decoded already reduced to about the preview size: the copy only feeds the
    // preview, the full-size picture is written from the file.
    rotalux::RgbImage picture;
    const rotalux::codecs::LoadResult loaded = rotalux::codecs::loadJpegScaled(
        keyFrame->currentPicturePath(), previewSize_.width, previewSize_.height, picture);
    if (!loaded) {
        if (error) *error = "cannot read the picture " + keyFrame->currentPicturePath() + ": " + loaded.message;
        return false;
    }
    auto copy = std::make_unique<Magick::Image>();
    if (!fromRgbImage(picture, *copy)) {
        if (error) *error = "the picture " + keyFrame->currentPicturePath() + " is too large to show";
        return false;
    }
    // aspect(true) forces exactly the preview size, stretching if the proportions differ; a zero
    // in either dimension keeps the decoded size.
    if (previewSize_.width > 0 && previewSize_.height > 0) {
        Magick::Geometry size(previewSize_.width, previewSize_.height);
        size.aspect(true);
        copy->zoom(size);
    }
    previewCopy_ = std::move(copy);
    // The palette depends only on the copy, not on the values, so it is rebuilt once per
    // selection.
    buildPalette();
    queueWrite(keyFrame);
    return true;
}

std::array<int32_t, 4> AdjustSession::values() const {
    // With nothing selected all four values read as 0.
    if (selected_ < 0) return {};
    return keyFrames_[selected_]->adjustments;
}

void AdjustSession::setValue(AdjustQuantity quantity, int32_t value) {
    if (selected_ < 0) return;
    KeyFrame* keyFrame = keyFrames_[selected_];
    // The quantity's enum value indexes the four-slot array directly.
    keyFrame->adjustments[static_cast<size_t>(quantity)] = value;
    queueWrite(keyFrame);
}

void AdjustSession::reset() {
    // Pending writes are cancelled before the values go back to their baselines.
    worker_.cancelPending();
    for (KeyFrame* keyFrame : keyFrames_) {
        keyFrame->adjustments = keyFrame->adjustmentBaseline;
        keyFrame->editPending = false;
    }
    if (selected_ >= 0) queueWrite(keyFrames_[selected_]);
}

void AdjustSession::adjustAll() {
    if (selected_ < 0) return;
    // Copied first because the loop overwrites other key frames' arrays; the selected key frame
    // itself is skipped and keeps its pending state.
    const std::array<int32_t, 4> values = keyFrames_[selected_]->adjustments;
    for (KeyFrame* keyFrame : keyFrames_) {
        if (keyFrame == keyFrames_[selected_]) continue;
        keyFrame->adjustments = values;
        keyFrame->editPending = true;
        // Its temporary picture, if any, shows older values; OK writes it afresh.
        std::error_code ignored;
        // A failed removal, such as of a file that does not exist, is ignored through the error
        // code; no write is queued for these key frames.
        std::filesystem::remove(keyFrame->editTempPath, ignored);
    }
}

rotalux::RgbImage AdjustSession::preview() const {
    if (!previewCopy_) return {};
    // Without a palette the whole copy is adjusted; if the adjustment throws, the unadjusted copy
    // is shown instead.
    if (!palette_) {
        Magick::Image copy(*previewCopy_);
        try {
            applyAdjustment(copy, Adjustment::fromKeyFrame(values()));
        } catch (const std::exception&) {
            return toRgbImage(*previewCopy_);
        }
        return toRgbImage(copy);
    }
    Magick::Image colours(*palette_);
    try {
        applyAdjustment(colours, Adjustment::fromKeyFrame(values()));
    } catch (const std::exception&) {
        return toRgbImage(*previewCopy_);
    }
    const rotalux::RgbImage adjusted = toRgbImage(colours);
    rotalux::RgbImage out(paletteSize_.width, paletteSize_.height);
    const uint32_t* index = paletteIndex_.data();
    const uint32_t width = uint32_t(adjusted.width);
    // Each output pixel takes the adjusted colour at its stored palette index, read as row index /
    // width and column index % width: with width 4096, index 5000 is row 1, column 904.
    for (int32_t y = 0; y < out.height; ++y) {
        rotalux::Rgb8* row = out.row(y);
        for (int32_t x = 0; x < out.width; ++x, ++index) row[x] = adjusted.row(int32_t(*index / width))[*index % width];
    }
    return out;
}

void AdjustSession::buildPalette() {
    palette_.reset();
    const rotalux::RgbImage picture = toRgbImage(*previewCopy_);
    paletteSize_ = picture.size();
    paletteIndex_.resize(size_t(picture.width) * picture.height);
    std::unordered_map<uint32_t, uint32_t> indexOf;
    indexOf.reserve(paletteIndex_.size() / 4);
    std::vector<rotalux::Rgb8> colours;
    size_t at = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        const rotalux::Rgb8* row = picture.row(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            const rotalux::Rgb8 p = row[x];
            // The channels are packed into 24 bits, so (255, 128, 0) becomes 0xFF8000; each new
            // key gets the next index in first-seen order.
            const uint32_t key = uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
            auto [it, added] = indexOf.try_emplace(key, uint32_t(colours.size()));
            if (added) colours.push_back(p);
            paletteIndex_[at++] = it->second;
        }
    }
    // With nearly every colour distinct the lookup saves nothing.
    if (colours.size() * 3 > paletteIndex_.size() * 2) return;
    // Rows of at most 4096 colours (the library limits a picture's width), the last one
    // padded with the first colour.
    const int32_t width = int32_t(std::min<size_t>(colours.size(), 4096));
    // Ceiling division: 10,000 colours give width 4096 and 3 rows, 12,288 cells, of which the last
    // 2,288 are padding.
    const int32_t height = int32_t((colours.size() + width - 1) / width);
    rotalux::RgbImage block(width, height);
    for (int32_t i = 0; i < width * height; ++i)
        block.row(i / width)[i % width] = i < int32_t(colours.size()) ? colours[size_t(i)] : colours.front();
    auto palette = std::make_unique<Magick::Image>();
    // If the conversion fails, palette_ stays null and preview takes the direct path.
    if (fromRgbImage(block, *palette)) palette_ = std::move(palette);
}

void AdjustSession::queueWrite(KeyFrame* keyFrame) {
    // The flag is set when the job is posted, not when it finishes.
    keyFrame->editPending = true;
    // The job carries its own copy of the values, so it writes what was shown when posted.
    const std::string from = keyFrame->currentPicturePath();
    const std::array<int32_t, 4> values = keyFrame->adjustments;
    const std::string temp = keyFrame->editTempPath;
    // The lambda captures only copies and no pointer to the key frame, so it reads nothing from
    // the key frame while it runs.
    worker_.post(keyFrame, [from, values, temp](std::string* error) {
        Magick::Image image;
        if (!loadMagickPicture(from, image, error)) return false;
        try {
            applyAdjustment(image, Adjustment::fromKeyFrame(values));
        } catch (const std::exception& e) {
            if (error) *error = "cannot adjust " + from + ": " + e.what();
            return false;
        }
        return writeMagickPicture(image, temp, error);
    });
}

bool AdjustSession::apply(std::string* error) {
    std::string message;
    // A failed background write stops apply before anything is committed, passing on the worker's
    // message.
    if (!worker_.wait(&message)) {
        if (error) *error = message;
        return false;
    }
    return commitPendingEdits(keyFrames_, writeAdjustedPicture, error);
}

}  // namespace Vortiq
