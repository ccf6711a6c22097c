/*
 * Holds the state of background erasing over a list of key frames: the selected picture as loaded
 * and as shown, the outline, the background and fill colours, and the threshold. select loads a
 * key frame's working picture. An outline, drawn or found by autoMatting from the background
 * colour, becomes a slice band and is erased into that key frame's temp picture. autoMattingAll
 * does the same for every key frame in parallel from their current pictures, and apply commits all
 * temp pictures. The eraser geometry is sized from the first key frame's picture.
 */
#include "edit/erase_session.h"

#include <filesystem>

#include "capture/key_frame.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "edit/edit_files.h"
#include "edit/parallel_each.h"

namespace Vortiq {

namespace {

bool readPicture(const std::string& path, rotalux::RgbImage& picture, std::string* error) {
    const rotalux::codecs::LoadResult loaded = rotalux::codecs::loadPicture(path, picture);
    if (loaded) return true;
    if (error) *error = "cannot read the picture " + path + ": " + loaded.message;
    return false;
}

bool writeResult(const rotalux::RgbImage& picture, const std::string& path, std::string* error) {
    std::string message;
    // Results are saved as JPEG at quality 90, whatever the source format.
    if (rotalux::codecs::saveJpeg(picture, path, 90, &message)) return true;
    if (error) *error = "cannot write the picture " + path + ": " + message;
    return false;
}

}  // namespace

EraseSession::EraseSession(std::vector<KeyFrame*> keyFrames, rotalux::Settings& settings)
    : keyFrames_(std::move(keyFrames)), settings_(settings), eraserSettings_(EraserSettings::read(settings)) {
    // Temp files from earlier openings are removed while adjustments are kept.
    beginEditing(keyFrames_, false);
    threshold_ = eraserSettings_.colourThreshold;
    rotalux::RgbImage first;
    // If the first picture cannot be read, geometry_ keeps its initial value.
    if (!keyFrames_.empty() && readPicture(keyFrames_.front()->currentPicturePath(), first, nullptr))
        geometry_ = EraserGeometry::of(first.size(), eraserSettings_);
}

bool EraseSession::select(size_t index, std::string* error) {
    if (index >= keyFrames_.size()) return false;
    // State is cleared before loading. After a failed read, selected_ is set while original_ is
    // empty, which applyErase treats as nothing to do.
    contour_.clear();
    selected_ = static_cast<int32_t>(index);
    original_ = {};
    shown_ = {};
    const KeyFrame& keyFrame = *keyFrames_[index];
    rotalux::RgbImage picture;
    // Reads this opening's temp result when one exists, so a later erasure starts from the earlier
    // one.
    if (!readPicture(workingPicturePath(keyFrame), picture, error)) return false;
    // Every selected picture must match the geometry's size, taken from the first key frame.
    if (picture.width != geometry_.picture.width || picture.height != geometry_.picture.height) {
        if (error)
            *error = "the picture " + workingPicturePath(keyFrame) + " is " + std::to_string(picture.width) + "x" +
                     std::to_string(picture.height) + ", not " + std::to_string(geometry_.picture.width) + "x" +
                     std::to_string(geometry_.picture.height) + " like the first picture";
        return false;
    }
    original_ = picture;
    shown_ = picture;
    // A background is estimated only once; later selections keep the colour already set.
    if (!background_) setBackground(estimateBackgroundColour(picture));
    return true;
}

void EraseSession::setBackground(RgbColour colour) {
    background_ = colour;
    // While the fill choice is background, the fill follows each new background colour.
    if (fillChoice_ == FillChoice::background) fill_ = colour;
}

void EraseSession::setFill(FillChoice choice, RgbColour custom) {
    fillChoice_ = choice;
    if (choice == FillChoice::white) fill_ = {255, 255, 255};
    else if (choice == FillChoice::custom) fill_ = custom;
    else if (background_) fill_ = *background_;
}

// Example: 150 becomes 99 and -3 becomes 0.
void EraseSession::setThreshold(int32_t threshold) { threshold_ = std::clamp(threshold, 0, 99); }

bool EraseSession::applyErase(std::string* error) {
    // No outline or no loaded picture is not an error: nothing is written.
    if (contour_.empty() || selected_ < 0 || original_.empty()) return true;
    if (contour_.size() < 3) {
        if (error) *error = "an outline needs at least 3 points; this one has " + std::to_string(contour_.size());
        return false;
    }
    SliceBand band;
    buildSliceBand(contour_, geometry_, band);
    rotalux::RgbImage erased;
    // Erasing always starts from original_, so a new outline replaces the previous erasing of this
    // selection rather than adding to it.
    if (!Vortiq::applyErase(original_, band, geometry_, fill_, erased)) return false;
    shown_ = erased;
    return writeResult(erased, keyFrames_[selected_]->editTempPath, error);
}

bool EraseSession::autoMatting(std::string* error) {
    if (selected_ < 0) return false;
    if (!background_) {
        if (error) *error = "pick the background colour first";
        return false;
    }
    std::error_code ignored;
    // Deleting the temp picture before reselecting makes the outline come from the key frame's
    // current picture, not from an earlier erasing result.
    std::filesystem::remove(keyFrames_[selected_]->editTempPath, ignored);
    if (!select(static_cast<size_t>(selected_), error)) return false;
    // The threshold is stored in EraseBG/ColorThreshold.
    settings_.setInt("EraseBG", "ColorThreshold", threshold_);
    contour_ = automaticContour(original_, *background_, threshold_);
    // Fewer than 3 points means no outline was found; this returns success with nothing erased.
    if (contour_.size() < 3) {
        contour_.clear();
        return true;
    }
    return applyErase(error);
}

// Const and writing only this key frame's temp file, which is what lets autoMattingAll run it on
// several key frames at once.
bool EraseSession::mattOne(KeyFrame& keyFrame, std::string* error) const {
    std::error_code ignored;
    std::filesystem::remove(keyFrame.editTempPath, ignored);
    rotalux::RgbImage picture;
    if (!readPicture(keyFrame.currentPicturePath(), picture, error)) return false;
    // A picture of another size (a snapshot) gets the slice and band of its own size.
    const EraserGeometry geometry = picture.size() == geometry_.picture
                                        ? geometry_
                                        : EraserGeometry::of(picture.size(), eraserSettings_);
    const Contour contour = automaticContour(picture, *background_, threshold_);
    // No outline gives false without a message, so the caller counts the key frame as not erased
    // without reporting a failure.
    if (contour.size() < 3) return false;
    SliceBand band;
    buildSliceBand(contour, geometry, band);
    rotalux::RgbImage erased;
    Vortiq::applyErase(picture, band, geometry, fill_, erased);
    return writeResult(erased, keyFrame.editTempPath, error);
}

int32_t EraseSession::autoMattingAll(std::string* error) {
    if (keyFrames_.empty()) return 0;
    // Without a background, the first key frame is selected to estimate one; if that fails,
    // nothing is erased and 0 is returned.
    if (!background_ && !select(0, error)) return 0;
    settings_.setInt("EraseBG", "ColorThreshold", threshold_);
    std::vector<std::string> failures(keyFrames_.size());
    std::vector<char> done(keyFrames_.size(), 0);
    // Each task writes only its own done and failures slots. vector<char> instead of vector<bool>
    // keeps those slots separate bytes, so parallel writes do not share storage.
    parallelEach(keyFrames_.size(), [&](size_t i) { done[i] = mattOne(*keyFrames_[i], &failures[i]); });
    int32_t count = 0;
    std::string messages;
    for (size_t i = 0; i < keyFrames_.size(); ++i) {
        count += done[i];
        if (failures[i].empty()) continue;
        if (!messages.empty()) messages += "\n";
        messages += failures[i];
    }
    if (!messages.empty() && error) *error = messages;
    // Reselecting the first key frame reloads it from its new temp result, so the shown picture is
    // the erased one.
    select(0, nullptr);
    return count;
}

bool EraseSession::apply(std::string* error) {
    // Copies are staged for every key frame with a temp picture; if any copy fails, no edited
    // picture changes.
    const CommitSummary summary = commitTemporaryPictures(keyFrames_);
    if (summary.ok()) return true;
    if (error) *error = summary.error;
    return false;
}

}  // namespace Vortiq
