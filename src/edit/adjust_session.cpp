#include "edit/adjust_session.h"

#include <filesystem>

#include <Magick++.h>

#include "capture/key_frame.h"
#include "codecs/picture_codecs.h"
#include "edit/edit_files.h"
#include "edit/magick_pictures.h"
#include "edit/parallel_each.h"

namespace Vortiq {

size_t wrappedIndex(size_t index, int step, size_t count) {
    if (count == 0) return 0;
    const long long n = static_cast<long long>(count);
    return static_cast<size_t>(((static_cast<long long>(index) + step) % n + n) % n);
}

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
    ensureImageLibrary();
    beginEditing(keyFrames_, true);
}

AdjustSession::~AdjustSession() { worker_.cancelPending(); }

bool AdjustSession::select(size_t index, std::string* error) {
    if (index >= keyFrames_.size()) return false;
    selected_ = static_cast<int32_t>(index);
    KeyFrame* keyFrame = keyFrames_[index];
    previewCopy_.reset();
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
    fromRgbImage(picture, *copy);
    if (previewSize_.width > 0 && previewSize_.height > 0) {
        Magick::Geometry size(previewSize_.width, previewSize_.height);
        size.aspect(true);
        copy->zoom(size);
    }
    previewCopy_ = std::move(copy);
    queueWrite(keyFrame);
    return true;
}

std::array<int32_t, 4> AdjustSession::values() const {
    if (selected_ < 0) return {};
    return keyFrames_[selected_]->adjustments;
}

void AdjustSession::setValue(AdjustQuantity quantity, int32_t value) {
    if (selected_ < 0) return;
    KeyFrame* keyFrame = keyFrames_[selected_];
    keyFrame->adjustments[static_cast<size_t>(quantity)] = value;
    queueWrite(keyFrame);
}

void AdjustSession::reset() {
    worker_.cancelPending();
    for (KeyFrame* keyFrame : keyFrames_) {
        keyFrame->adjustments = keyFrame->adjustmentBaseline;
        keyFrame->editPending = false;
    }
    if (selected_ >= 0) queueWrite(keyFrames_[selected_]);
}

void AdjustSession::adjustAll() {
    if (selected_ < 0) return;
    const std::array<int32_t, 4> values = keyFrames_[selected_]->adjustments;
    for (KeyFrame* keyFrame : keyFrames_) {
        if (keyFrame == keyFrames_[selected_]) continue;
        keyFrame->adjustments = values;
        keyFrame->editPending = true;
        // Its temporary picture, if any, shows older values; OK writes it afresh.
        std::error_code ignored;
        std::filesystem::remove(keyFrame->editTempPath, ignored);
    }
}

rotalux::RgbImage AdjustSession::preview() const {
    if (!previewCopy_) return {};
    Magick::Image copy(*previewCopy_);
    try {
        applyAdjustment(copy, Adjustment::fromKeyFrame(values()));
    } catch (const std::exception&) {
        return toRgbImage(*previewCopy_);
    }
    return toRgbImage(copy);
}

void AdjustSession::queueWrite(KeyFrame* keyFrame) {
    keyFrame->editPending = true;
    // The job carries its own copy of the values, so it writes what was shown when posted.
    const std::string from = keyFrame->currentPicturePath();
    const std::array<int32_t, 4> values = keyFrame->adjustments;
    const std::string temp = keyFrame->editTempPath;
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
    if (!worker_.wait(&message)) {
        if (error) *error = message;
        return false;
    }
    std::vector<KeyFrame*> pending;
    for (KeyFrame* keyFrame : keyFrames_)
        if (keyFrame->editPending) pending.push_back(keyFrame);
    std::vector<std::string> failures(pending.size());
    parallelEach(pending.size(), [&](size_t i) {
        if (!pictureFileExists(pending[i]->editTempPath)) writeAdjustedPicture(*pending[i], &failures[i]);
    });
    for (const std::string& failure : failures) {
        if (failure.empty()) continue;
        if (error) *error = failure;
        return false;
    }
    const CommitSummary summary = commitTemporaryPictures(pending);
    if (!summary.ok()) {
        if (error) *error = summary.error;
        return false;
    }
    for (KeyFrame* keyFrame : pending) {
        keyFrame->adjustments = {};
        keyFrame->editPending = false;
    }
    return true;
}

}  // namespace Vortiq
