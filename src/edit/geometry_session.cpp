/*
 * Holds the shared editing frame over a list of key frames, and the crop and rotate operations
 * built on it. The constructor fixes the picture size from the first key frame, and select loads a
 * key frame scaled to that size for previews. setRect or apply(Turn) marks every key frame
 * pending. apply then has the subclass's writeEditedPicture write each one to its editTempPath,
 * and commitPendingEdits copies the results over. rotateToStart reorders a key frame list for the
 * start position.
 */
#include "edit/geometry_session.h"

#include <algorithm>

#include <Magick++.h>
#include <opencv2/imgproc.hpp>

#include "capture/key_frame.h"
#include "codecs/picture_codecs.h"
#include "edit/background_eraser.h"
#include "edit/edit_files.h"
#include "edit/magick_pictures.h"

namespace Vortiq {

bool loadCurrentPicture(const KeyFrame& keyFrame, rotalux::ImageSize size, rotalux::RgbImage& picture,
                        std::string* error) {
    const std::string path = keyFrame.currentPicturePath();
    rotalux::RgbImage read;
    const rotalux::codecs::LoadResult loaded = rotalux::codecs::loadPicture(path, read);
    if (!loaded) {
        if (error) *error = "cannot read the picture " + path + ": " + loaded.message;
        return false;
    }
    // A size with a side of zero or less means no scaling, which is how the constructor learns the
    // true size and how full-size writes load a picture.
    if (size.width <= 0 || size.height <= 0 || (read.width == size.width && read.height == size.height)) {
        picture = read;
        return true;
    }
    rotalux::RgbImage scaled(size.width, size.height);
    cv::Mat target = matOf(scaled);
    // Area interpolation averages the source pixels that fall on each target pixel.
    cv::resize(matOf(read), target, target.size(), 0, 0, cv::INTER_AREA);
    picture = scaled;
    return true;
}

// pictureSize_ stays 0 x 0 when the list is empty or the first picture cannot be read; select then
// loads pictures unscaled and the rotate map stays empty.
EditSession::EditSession(std::vector<KeyFrame*> keyFrames) : keyFrames_(std::move(keyFrames)) {
    ensureImageLibrary();
    beginEditing(keyFrames_, true);
    rotalux::RgbImage first;
    if (!keyFrames_.empty() && loadCurrentPicture(*keyFrames_.front(), {}, first, nullptr))
        pictureSize_ = first.size();
}

bool EditSession::select(size_t index, std::string* error) {
    // An out-of-range index returns false without setting a message or changing the selection.
    if (index >= keyFrames_.size()) return false;
    // The index is set before loading, so a failed load leaves it selected with an empty loaded
    // picture, and the previews show nothing.
    selected_ = static_cast<int32_t>(index);
    rotalux::RgbImage picture;
    if (!loadCurrentPicture(*keyFrames_[index], pictureSize_, picture, error)) {
        loaded_ = {};
        return false;
    }
    loaded_ = picture;
    return true;
}

void EditSession::markAllPending() {
    for (KeyFrame* keyFrame : keyFrames_) keyFrame->editPending = true;
}

bool EditSession::apply(std::string* error) {
    // Each subclass supplies only the per-frame write; committing and clearing the pending flags
    // stay here.
    return commitPendingEdits(
        keyFrames_, [this](const KeyFrame& keyFrame, std::string* failure) { return writeEditedPicture(keyFrame, failure); },
        error);
}

CropSession::CropSession(std::vector<KeyFrame*> keyFrames)
    : EditSession(std::move(keyFrames)), rect_(CropRect::whole(pictureSize())) {}

void CropSession::setRect(const CropRect& rect) {
    rect_ = rect;
    markAllPending();
}

rotalux::RgbImage CropSession::preview() const {
    if (loaded().empty()) return {};
    // The darkening goes to a copy, so the loaded picture stays clean for the next rectangle.
    rotalux::RgbImage copy(loaded().width, loaded().height);
    rotalux::copy(loaded(), copy);
    darkenOutside(copy, rect_);
    return copy;
}

bool CropSession::check(std::string* error) const {
    CropRect fitted;
    // The fitted rectangle is thrown away; only the outcome and its message are needed here.
    return fitCropRect(rect_, pictureSize(), fitted, error);
}

bool CropSession::writeEditedPicture(const KeyFrame& keyFrame, std::string* error) {
    Magick::Image image;
    // The crop is made on the full-resolution current picture, not on the scaled one used for the
    // preview.
    if (!loadMagickPicture(keyFrame.currentPicturePath(), image, error)) return false;
    try {
        if (!applyCrop(image, rect_, error)) return false;
    } catch (const std::exception& e) {
        if (error) *error = "cannot crop " + keyFrame.currentPicturePath() + ": " + e.what();
        return false;
    }
    return writeMagickPicture(image, keyFrame.editTempPath, error);
}

RotateSession::RotateSession(std::vector<KeyFrame*> keyFrames)
    : EditSession(std::move(keyFrames)), map_(pictureSize()) {}

void RotateSession::apply(Turn turn) {
    // The turn is also kept in turns_ so pictures of another size can replay the same sequence.
    map_.apply(turn);
    turns_.push_back(turn);
    markAllPending();
}

rotalux::RgbImage RotateSession::preview() const {
    rotalux::RgbImage out;
    if (!map_.transform(loaded(), out)) return {};
    return out;
}

bool RotateSession::writeEditedPicture(const KeyFrame& keyFrame, std::string* error) {
    if (map_.empty()) {
        if (error) *error = "the pictures have no size that can be rotated";
        return false;
    }
    // A picture of another size (a snapshot) is turned at its own size rather than
    // stretched to the first one's.
    rotalux::RgbImage picture;
    if (!loadCurrentPicture(keyFrame, {}, picture, error)) return false;
    rotalux::RgbImage turned;
    // map_ fits only pictures of the original size. For an original of 640 x 480, a 480 x 640
    // snapshot gets its own 480 x 640 map, and after one clockwise turn it comes out 640 x 480.
    if (!(picture.size() == map_.originalSize()) || !map_.transform(picture, turned)) {
        PositionMap own(picture.size());
        for (Turn turn : turns_) own.apply(turn);
        if (!own.transform(picture, turned)) {
            if (error) *error = "cannot turn the picture " + keyFrame.currentPicturePath();
            return false;
        }
    }
    std::string message;
    // The result is always written as JPEG at quality 90, whatever the source format.
    if (!rotalux::codecs::saveJpeg(turned, keyFrame.editTempPath, 90, &message)) {
        if (error) *error = "cannot write the picture " + keyFrame.editTempPath + ": " + message;
        return false;
    }
    return true;
}

void rotateToStart(std::vector<KeyFrame*>& keyFrames, size_t start) {
    // Key frames marked for removal (beyond one turn) stay at the end, out of the turn.
    const auto kept = std::stable_partition(keyFrames.begin(), keyFrames.end(),
                                            [](const KeyFrame* keyFrame) { return !keyFrame->deleted; });
    if (start == 0 || start >= static_cast<size_t>(kept - keyFrames.begin())) return;
    // Only the kept range turns: for A B C D with start 2 the order becomes C D A B, and any
    // deleted frames stay after them.
    std::rotate(keyFrames.begin(), keyFrames.begin() + static_cast<std::ptrdiff_t>(start), kept);
}

}  // namespace Vortiq
