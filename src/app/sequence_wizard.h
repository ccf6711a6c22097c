#pragma once
// What the branch editor decides, without a widget: its four steps (pick the root key frame
// the branch starts from, turn the object back to that view, record the branch, keep or
// merge it), the engine requests each step makes, the branch's properties and their checks,
// the active zone dragged on the preview, the prompts, and the clean-up of a cancelled or
// restarted recording. The dialog only draws and relays.
//
// Threads: everything here runs on the user-interface thread. The engine's model is changed
// only between pause() and the next wake; while the engine records, the branch's key frames
// are read through the engine's announced list.

#include <cstdint>
#include <optional>
#include <string>

#include "capture/sequence.h"
#include "core/frame_image.h"

namespace Vortiq {
class KeyFrame;
class System;
}  // namespace Vortiq

namespace rotalux {

class MessageSink;
class Settings;

// Texts of the branch editor.
namespace sequence_text {
inline constexpr int kPickStart = 258;
inline constexpr int kTurnBack = 259;
inline constexpr int kPreparing = 260;
inline constexpr int kRecordingAutomatic = 261;
inline constexpr int kRecordingByButton = 262;
inline constexpr int kPicturesAdded = 263;
inline constexpr int kZoneHint = 264;
inline constexpr int kZoneValue = 265;
inline constexpr int kAddMorePictures = 266;
inline constexpr int kNoDescription = 188;
inline constexpr int kNoZone = 189;
inline constexpr int kNoTrigger = 190;
}  // namespace sequence_text

// A warning the dialog shows (caption "系统提示", exclamation) and where the focus goes.
struct WizardWarning {
    enum class Focus { none, description, trigger };
    int stringNumber = 0;
    Focus focus = Focus::none;
};

// Step 2's overlay in one picture: the reference (the start picture) at opacity alpha (0..255)
// over the live picture, rounded to the nearest value. Both must have one size; out takes it.
// Drawing this once costs far less than blending two pictures in the preview each frame.
void blendReference(const RgbImage& live, const RgbImage& reference, int32_t alpha, RgbImage& out);

class SequenceWizard {
public:
    enum class Outcome { open, accepted, cancelled };

    // owner receives the engine's and the source's messages while steps 2 and 3 run; the
    // caller gives the messages back to its own window once the wizard has closed.
    SequenceWizard(Vortiq::System& engine, MessageSink* owner, Settings& settings);

    // A new branch: step 1 on the root's first key frame.
    void beginNew();
    // The branch recorded again: step 2, starting from the key frame it hangs on. Its
    // description, zone and trigger are kept unless the user changes them.
    void beginAgain(Vortiq::Sequence& branch);

    int32_t step() const { return step_; }
    bool isNewBranch() const { return newBranch_; }
    // Once the source has failed while recording, stepping back from steps 3 and 4 would throw
    // away the pictures kept so far (and could not record them again), so it is refused.
    bool canGoBack() const {
        return step_ > 1 && !(step_ == 2 && !newBranch_) && !(sourceFailed_ && step_ >= 3);
    }
    Outcome outcome() const { return outcome_; }
    // After acceptance: the independent branch, or null when merged into the root.
    Vortiq::Sequence* shownSequence() const { return shown_; }
    int32_t selectedIndex() const { return selected_; }
    int32_t chosenStart() const { return chosenStart_; }

    // Next: a warning when the step stays, nothing when it moved on (or the wizard ended).
    std::optional<WizardWarning> next();
    void back();
    void cancel();

    // Step 1: the root key frame the branch starts from; steps 1 and 4: thumbnail selection.
    void select(int32_t index);
    // Engine messages.
    void onRecordingStarted();
    void onKeyFrameAdded();
    // The engine has dropped the source and stopped recording; what it recorded stays.
    void onSourceFailed(intptr_t outcome);
    bool sourceFailed() const { return sourceFailed_; }
    intptr_t sourceOutcome() const { return sourceOutcome_; }
    // What the editor tells the user after the failure (also step 3's prompt from then on):
    // why (the source's error record, read at the failure) and how many pictures are kept.
    std::string sourceFailureMessage() const;
    // Step 3.
    void addPicture();
    void setAutomatic(bool on);
    bool automatic() const { return automatic_; }
    // Step 4.
    void setMerge(bool merge);
    bool merge() const { return merge_; }
    void setDescription(std::string text) { description_ = std::move(text); }
    const std::string& description() const { return description_; }
    void setTrigger(int32_t triggerType) { trigger_ = triggerType; }
    int32_t trigger() const { return trigger_; }
    void pressZone(int32_t x, int32_t y);
    void dragZone(int32_t x, int32_t y);
    void releaseZone(int32_t x, int32_t y);
    bool isDraggingZone() const { return dragging_; }
    const Vortiq::Zone& zone() const { return zone_; }
    std::string zoneText() const;
    void setPreviewSize(int32_t width, int32_t height);
    // Timer of step 4: plays the recorded branch one picture at a time.
    void tick();

    // The sequence whose key frames the strip shows, and its key frames as announced.
    Vortiq::Sequence* stripSequence() const { return step_ == 1 ? root_ : shown_; }
    int32_t stripCount() const;
    Vortiq::KeyFrame* stripKeyFrame(int32_t index) const;
    // The root key frame the branch starts from (step 2's reference picture).
    Vortiq::KeyFrame* startKeyFrame() const;
    int32_t branchPictureCount() const;
    bool recordingStarted() const { return recordingStarted_; }
    std::string prompt() const;
    // Opacity (0..255) of the reference picture over the live picture in step 2.
    int32_t referenceAlpha() const { return referenceAlpha_; }

private:
    void goTo(int32_t step);
    void startBranch();
    void restartRecording();
    void discardNewBranch();
    // The branch the engine made on the last new-sequence request; only while paused.
    Vortiq::Sequence* createdBranch() const;
    void mergeIntoRoot();
    void runEngine();
    void setZone(int32_t x, int32_t y);

    Vortiq::System& engine_;
    MessageSink* owner_;
    Settings& settings_;
    Vortiq::Sequence* root_ = nullptr;
    Vortiq::Sequence* shown_ = nullptr;
    size_t sequencesBeforeRequest_ = 0;
    bool branchRequested_ = false;
    int32_t chosenStart_ = 0;
    int32_t selected_ = 0;
    bool newBranch_ = true;
    int32_t step_ = 0;
    bool recordingStarted_ = false;
    bool sourceFailed_ = false;
    intptr_t sourceOutcome_ = 0;
    int32_t sourceError_ = 0;
    bool automatic_ = false;
    bool merge_ = true;
    std::string description_;
    int32_t trigger_ = 0;
    Vortiq::Zone zone_;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    bool dragging_ = false;
    int32_t previewWidth_ = 0;
    int32_t previewHeight_ = 0;
    int32_t referenceAlpha_ = 127;
    Outcome outcome_ = Outcome::open;
};

}  // namespace rotalux
