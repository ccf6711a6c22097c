/*
 * Drives the dialog's four branch steps: pick a start key frame on the root sequence, line up the
 * live view with it, record the branch, then finish it either merged into the root or as an
 * independent branch. goTo does the work between neighbouring steps (starting, re-recording or
 * discarding the engine's branch) and then pauses the engine in steps 1 and 4 or runs it in steps
 * 2 and 3. shown_ is the sequence whose pictures are listed: the root in step 1, the branch once
 * the engine has announced or created it; createdBranch finds a branch that was made after a
 * request while shown_ was still null. next validates each step and, in step 4, writes the
 * properties and merges or accepts.
 */
#include "app/sequence_wizard.h"

#include <algorithm>
#include <cctype>

#include "app/capture_window_logic.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "core/settings.h"
#include "core/string_table.h"

namespace rotalux {

namespace {

// Whitespace is judged by isspace on unsigned char; an all-blank text leaves first past last and
// returns an empty string.
std::string trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Returns the key frame's index in the sequence, or -1 when it is not there.
int32_t positionOf(const Vortiq::Sequence& sequence, const Vortiq::KeyFrame* keyFrame) {
    const auto found = std::find(sequence.keyFrames.begin(), sequence.keyFrames.end(), keyFrame);
    return found == sequence.keyFrames.end() ? -1 : static_cast<int32_t>(found - sequence.keyFrames.begin());
}

}  // namespace

// out takes live's size and reference is read row by row at that size, so both must be the same
// size. Example: alpha 127, live 200, reference 0 gives 200 * 128 = 25600, plus 128 is 25728,
// times 257 shifted right 16 gives 100.
void blendReference(const RgbImage& live, const RgbImage& reference, int32_t alpha, RgbImage& out) {
    out.resize(live.width, live.height);
    const uint32_t over = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
    const uint32_t under = 255 - over;
    const size_t values = static_cast<size_t>(live.width) * 3;
    for (int32_t y = 0; y < live.height; ++y) {
        const auto* a = reinterpret_cast<const uint8_t*>(live.row(y));
        const auto* b = reinterpret_cast<const uint8_t*>(reference.row(y));
        auto* o = reinterpret_cast<uint8_t*>(out.row(y));
        // (v + 128) * 257 >> 16 is v / 255 rounded, for every v up to 255 * 255.
        for (size_t i = 0; i < values; ++i)
            o[i] = static_cast<uint8_t>(((a[i] * under + b[i] * over + 128) * 257) >> 16);
    }
}

// The engine is paused on creation; the start picture's weight defaults to 127 and the merge
// choice to true.
SequenceWizard::SequenceWizard(Vortiq::System& engine, MessageSink* owner, Settings& settings)
    : engine_(engine), owner_(owner), settings_(settings) {
    engine_.pause();
    root_ = engine_.animation().root();
    referenceAlpha_ = std::clamp(settings_.getInt("View", "ReferenceAlpha", 127), 0, 255);
    merge_ = settings_.getBool("App", "InsertRootSequence", true);
}

void SequenceWizard::beginNew() {
    newBranch_ = true;
    shown_ = root_;
    chosenStart_ = selected_ = 0;
    goTo(1);
}

// The start is the branch's parent in the root, or -1 if it is not found. step_ is set to 1 so
// goTo(2) does no transition work and only runs the engine.
void SequenceWizard::beginAgain(Vortiq::Sequence& branch) {
    newBranch_ = false;
    shown_ = &branch;
    chosenStart_ = root_ == nullptr ? -1 : positionOf(*root_, branch.parentKeyFrame);
    selected_ = chosenStart_;
    description_ = branch.name;
    zone_ = branch.zone;
    trigger_ = branch.triggerType;
    step_ = 1;
    goTo(2);
}

void SequenceWizard::goTo(int32_t step) {
    const int32_t from = step_;
    // From 2 to 3 a new branch is started or an existing one recorded again; recordingStarted_
    // stays false until the engine announces it.
    if (from == 2 && step == 3) {
        recordingStarted_ = false;
        if (newBranch_) startBranch();
        else restartRecording();
    } else if (from == 2 && step == 1) {
        shown_ = root_;
        selected_ = chosenStart_;
    } else if (from == 3 && step == 4) {
        merge_ = settings_.getBool("App", "InsertRootSequence", true);
    } else if (from == 3 && step == 2) {
        engine_.pause();
        if (newBranch_) discardNewBranch();
        selected_ = chosenStart_;
    } else if (from == 4 && step == 3) {
        restartRecording();
    }
    step_ = step;
    // Entering step 3 always begins with pictures added by button.
    if (step == 3) {
        automatic_ = false;
        engine_.setAutomaticKeyFrames(false);
    }
    if (step == 1 || step == 4) engine_.pause();
    else runEngine();
}

void SequenceWizard::runEngine() {
    // The owner gets the engine's messages, so the dialog's sink receives them while the engine
    // runs.
    engine_.setOwner(owner_);
    engine_.resume();
}

void SequenceWizard::startBranch() {
    // The engine makes the branch on the chosen root key frame and starts recording it at
    // once, its first picture being the start view.
    // A branch is made only while a sequence is current (else the engine would start a root).
    engine_.selectSequence(root_, chosenStart_);
    engine_.pause();
    // The count before the request lets createdBranch recognise the new sequence when it appears.
    sequencesBeforeRequest_ = engine_.animation().sequences().size();
    branchRequested_ = true;
    shown_ = nullptr;
    engine_.setParentKeyFrameIndex(chosenStart_);
    engine_.requestNewSequence();
}

void SequenceWizard::restartRecording() {
    // The pictures recorded so far are replaced by the new recording.
    engine_.pause();
    if (shown_ == nullptr) shown_ = createdBranch();
    // With no branch made yet there is nothing to re-record.
    if (shown_ == nullptr) return;
    engine_.clearSequence(*shown_);
    // Made current (and any older recording request cleared) before the new recording is
    // asked for: the engine clears its requests before the selection returns.
    engine_.selectSequence(shown_, -1);
    recordingStarted_ = false;
    engine_.requestStartRecording();
}

Vortiq::Sequence* SequenceWizard::createdBranch() const {
    const auto& sequences = engine_.animation().sequences();
    // The newest sequence counts only if the list grew since the request and it has a parent key
    // frame, i.e. it is a branch.
    if (!branchRequested_ || sequences.size() <= sequencesBeforeRequest_) return nullptr;
    Vortiq::Sequence* last = sequences.back().get();
    return last->parentKeyFrame != nullptr ? last : nullptr;
}

void SequenceWizard::discardNewBranch() {
    // A new-sequence request the engine has not yet carried out would make the branch after
    // the wizard has gone; a selection makes the engine carry it out first and stop recording.
    if (branchRequested_) engine_.selectSequence(root_, chosenStart_);
    engine_.pause();
    if (Vortiq::Sequence* branch = shown_ != nullptr ? shown_ : createdBranch()) engine_.deleteSequence(*branch);
    shown_ = nullptr;
    branchRequested_ = false;
}

std::optional<WizardWarning> SequenceWizard::next() {
    using sequence_text::kAddMorePictures;
    // Step 3 needs at least two pictures, e.g. one recorded picture gives the warning and stays.
    if (step_ == 3 && branchPictureCount() < 2) return WizardWarning{kAddMorePictures, WizardWarning::Focus::none};
    if (step_ != 4) {
        goTo(step_ + 1);
        return std::nullopt;
    }
    engine_.pause();
    if (shown_ == nullptr) shown_ = createdBranch();
    if (shown_ == nullptr) return WizardWarning{kAddMorePictures, WizardWarning::Focus::none};
    // Properties are written before the checks below, so a warning leaves them already set on the
    // branch.
    shown_->name = trimmed(description_);
    shown_->zone = zone_;
    shown_->triggerType = trigger_;
    // Merging skips the description, zone and trigger checks.
    if (merge_) {
        mergeIntoRoot();
        outcome_ = Outcome::accepted;
        return std::nullopt;
    }
    if (shown_->name.empty()) return WizardWarning{sequence_text::kNoDescription, WizardWarning::Focus::description};
    if (zone_.empty()) return WizardWarning{sequence_text::kNoZone, WizardWarning::Focus::none};
    if (trigger_ == 0) return WizardWarning{sequence_text::kNoTrigger, WizardWarning::Focus::trigger};
    engine_.setModified(true);
    outcome_ = Outcome::accepted;
    return std::nullopt;
}

void SequenceWizard::back() {
    if (canGoBack()) goTo(step_ - 1);
}

void SequenceWizard::cancel() {
    engine_.pause();
    // Only a new branch is deleted, and only once recording may have created it in steps 3 and 4.
    if (newBranch_ && (step_ == 3 || step_ == 4)) discardNewBranch();
    outcome_ = Outcome::cancelled;
}

void SequenceWizard::mergeIntoRoot() {
    Vortiq::Sequence& branch = *shown_;
    Vortiq::KeyFrame* parent = branch.parentKeyFrame;
    // Example: parent at root index 2 and branch pictures [start, a, b] put a and b at root
    // indices 3 and 4.
    const int32_t at = positionOf(*root_, parent) + 1;  // 0 when the parent is gone
    std::vector<Vortiq::KeyFrame*> moved(branch.keyFrames.begin() + (branch.keyFrames.empty() ? 0 : 1),
                                         branch.keyFrames.end());
    root_->keyFrames.insert(root_->keyFrames.begin() + at, moved.begin(), moved.end());
    // Each root key frame is pointed at the root, including those just moved.
    for (Vortiq::KeyFrame* keyFrame : root_->keyFrames) keyFrame->sequence = root_;
    if (parent != nullptr) std::erase(parent->subSequences, &branch);
    // The branch's first picture repeats the start view; it goes with the emptied branch.
    if (!branch.keyFrames.empty()) branch.keyFrames.front()->deleted = true;
    branch.keyFrames.clear();
    branch.deleted = true;
    branch.parentKeyFrame = nullptr;
    engine_.sweep();
    engine_.setModified(true);
    shown_ = nullptr;
}

void SequenceWizard::select(int32_t index) {
    if (step_ != 1 && step_ != 4) return;
    const int32_t count = stripCount();
    if (count <= 0) return;
    // Example: index 7 in a five-picture strip selects 4; in step 1 the selection is also the
    // start.
    selected_ = std::clamp(index, 0, count - 1);
    if (step_ == 1) chosenStart_ = selected_;
}

void SequenceWizard::onRecordingStarted() {
    if (step_ != 3) return;
    // The engine announced the branch it records; it was made on this thread's request.
    shown_ = engine_.currentSequence();
    // No picture is selected until the first key frame arrives.
    selected_ = -1;
    recordingStarted_ = true;
}

void SequenceWizard::onKeyFrameAdded() {
    // Selects the newest picture, e.g. three announced pictures select index 2.
    if (shown_ != nullptr) selected_ = engine_.announcedKeyFrameCount(*shown_) - 1;
}

void SequenceWizard::onSourceFailed(intptr_t outcome) {
    sourceFailed_ = true;
    sourceOutcome_ = outcome;
    // The stored error code is used in sourceFailureMessage when the outcome is neither of the two
    // named ones.
    sourceError_ = settings_.getInt("VideoSource", "Error", 0);
    automatic_ = false;
    // The branch the engine was recording: its pictures are kept for step 4.
    if (step_ == 3 && shown_ == nullptr) {
        engine_.pause();
        shown_ = createdBranch();
        engine_.resume();
    }
}

std::string SequenceWizard::sourceFailureMessage() const {
    const std::string why = sourceOutcome_ == Vortiq::System::kSourceEnded ? "视频已播放到结尾，没有更多画面了。"
                            : sourceOutcome_ == Vortiq::System::kPictureNotStored
                                ? "画面无法保存到磁盘。"
                                : sourceFailureText(sourceError_);
    const int32_t kept = branchPictureCount();
    std::string text = "录制已停止：" + why + "\n";
    // Two or more kept pictures meet next()'s step-3 minimum, so the branch can still be finished.
    if (kept >= 2)
        text += "已录制的 " + std::to_string(kept) + " 张画面已保留，可以继续完成这个分支动画。";
    else
        text += "已录制 " + std::to_string(kept) + " 张画面，不足以组成分支动画，请取消后重新录制。";
    return text;
}

void SequenceWizard::addPicture() {
    if (step_ == 3 && !sourceFailed_) engine_.requestKeyFrame();
}

void SequenceWizard::setAutomatic(bool on) {
    automatic_ = on;
    engine_.setAutomaticKeyFrames(on);
}

void SequenceWizard::setMerge(bool merge) {
    merge_ = merge;
    // The choice is stored, and goTo reads it back when step 4 is entered from step 3.
    settings_.setInt("App", "InsertRootSequence", merge ? 1 : 0);
}

void SequenceWizard::setPreviewSize(int32_t width, int32_t height) {
    previewWidth_ = width;
    previewHeight_ = height;
}

void SequenceWizard::pressZone(int32_t x, int32_t y) {
    if (step_ != 4) return;
    pressX_ = x;
    pressY_ = y;
    dragging_ = true;
    setZone(x, y);
}

void SequenceWizard::dragZone(int32_t x, int32_t y) {
    if (dragging_) setZone(x, y);
}

void SequenceWizard::releaseZone(int32_t x, int32_t y) {
    if (!dragging_) return;
    setZone(x, y);
    dragging_ = false;
}

// The zone spans press point and current point, ordered and clamped to the preview. Example: press
// (600, 50), drag to (700, 10) in 640x480 gives left 600, top 10, right 639, bottom 50. The
// preview size is stamped on the branch as the reference for these coordinates.
void SequenceWizard::setZone(int32_t x, int32_t y) {
    zone_.left = std::max(0, std::min(pressX_, x));
    zone_.top = std::max(0, std::min(pressY_, y));
    zone_.right = std::min(previewWidth_ - 1, std::max(pressX_, x));
    zone_.bottom = std::min(previewHeight_ - 1, std::max(pressY_, y));
    if (shown_ != nullptr) {
        shown_->previewWidth = previewWidth_;
        shown_->previewHeight = previewHeight_;
    }
}

std::string SequenceWizard::zoneText() const {
    if (zone_.empty()) return loadString(sequence_text::kZoneHint);
    // Values are passed in top, bottom, left, right order.
    return loadString(sequence_text::kZoneValue, zone_.top, zone_.bottom, zone_.left, zone_.right);
}

void SequenceWizard::tick() {
    if (step_ != 4) return;
    const int32_t count = stripCount();
    // Cycles the selection, e.g. with three pictures 0, 1, 2, 0; from -1 it starts at 0.
    selected_ = count <= 0 ? -1 : (selected_ + 1) % count;
}

int32_t SequenceWizard::stripCount() const {
    Vortiq::Sequence* sequence = stripSequence();
    // Counts come from the engine's announced list, so pictures still being added are not read
    // early.
    return sequence == nullptr ? 0 : engine_.announcedKeyFrameCount(*sequence);
}

Vortiq::KeyFrame* SequenceWizard::stripKeyFrame(int32_t index) const {
    Vortiq::Sequence* sequence = stripSequence();
    return sequence == nullptr ? nullptr : engine_.announcedKeyFrame(*sequence, index);
}

Vortiq::KeyFrame* SequenceWizard::startKeyFrame() const {
    return root_ == nullptr ? nullptr : engine_.announcedKeyFrame(*root_, chosenStart_);
}

int32_t SequenceWizard::branchPictureCount() const {
    // Step 1 shows the root, so no branch pictures count there.
    return shown_ == nullptr || step_ == 1 ? 0 : engine_.announcedKeyFrameCount(*shown_);
}

std::string SequenceWizard::prompt() const {
    using namespace sequence_text;
    switch (step_) {
        case 1: return loadString(kPickStart);
        case 2: return loadString(kTurnBack);
        case 3:
            if (sourceFailed_) return sourceFailureMessage();
            // The prompt says preparing until the engine has announced the recording and its first
            // picture.
            if (!recordingStarted_ || branchPictureCount() == 0) return loadString(kPreparing);
            return loadString(automatic_ ? kRecordingAutomatic : kRecordingByButton);
        case 4: return loadString(kPicturesAdded, branchPictureCount());
        default: return {};
    }
}

}  // namespace rotalux
