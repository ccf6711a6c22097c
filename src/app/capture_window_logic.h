#pragma once
// What the main capture window decides, without a widget: its four states, the layout of
// the preview and the key-frame strip, the strip's scrolling, the texts it shows, how the
// timing edits turn into settings, the answers to the engine's messages and the dragging
// of a branch's active zone. The window (vortiq_dlg.h) only draws and relays.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/sequence.h"
#include "ui/key_frame_strip.h"

namespace rotalux {

class Settings;

enum class CaptureState : int32_t {
    NoAnimation = 0,     // no frame source attached yet
    Ready = 1,           // a source, nothing being recorded
    Recording = 2,       // the engine records the current sequence
    BranchSelected = 3,  // the selected sequence hangs from a key frame; its zone can be dragged
};

enum class PaintRoutine { nothing, ready, recording, branch };

struct IntRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t right() const { return x + width; }
    int32_t bottom() const { return y + height; }
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// The View/... keys of the layout, read at the point of use.
struct LayoutSettings {
    int32_t windowBorder = 70;
    int32_t margin = 10;
    int32_t scrollBarHeight = 20;
    int32_t messageTipHeight = 20;
    // MessageEditHeight has two defaults: 50 for the preview height limit, 60 for the area.
    int32_t messageEditHeightForLimit = 50;
    int32_t messageEditHeight = 60;

    static LayoutSettings read(const Settings& settings);
};

// The tallest preview that leaves room for the frame, the margins, the strip (an eighth of
// the preview), its scroll bar and the message rows on a screen of this usable height.
double maxPreviewHeight(int32_t screenHeight, const LayoutSettings& settings);

struct CaptureLayout {
    double scale = 1;  // preview pixels per frame pixel
    int32_t previewWidth = 0;
    int32_t previewHeight = 0;
    int32_t thumbWidth = 0;
    int32_t thumbHeight = 0;
    IntRect strip;
    IntRect previousButton;
    IntRect nextButton;
    IntRect scrollBar;
    IntRect preview;
    IntRect messageLabel;
    IntRect messageArea;
};

// Frames up to maxPreviewHeight are shown at scale 1, taller ones exactly that high.
CaptureLayout computeCaptureLayout(int32_t frameWidth, int32_t frameHeight, double maxPreviewHeight,
                                   const LayoutSettings& settings);

struct ControlStates {
    bool comboEnabled = false;
    bool recordEnabled = false;
    std::string recordText;
    bool timingEnabled = false;  // timing edits, monitor check box, recording-mode radios
    bool stepButtonsEnabled = false;
};
// Without a source (an imported animation) there is nothing to record from.
ControlStates controlStates(CaptureState state, bool sequenceHasKeyFrames, bool hasSource = true);

// The label and entries of the trigger combo box for a sequence. A sequence not recorded on
// the turntable becomes a hand-recorded one; the selection is its trigger only when it
// already was of that kind.
struct ComboMode {
    std::string label;
    std::vector<std::string> items;
    int32_t selection = 0;
};
ComboMode applyComboMode(Vortiq::Sequence& sequence);
// The hover text over the combo box for a sequence of this kind.
std::string comboHoverText(int32_t kind);

// A timing edit's text in milliseconds: an empty or non-numeric text is 0, otherwise the
// leading decimal number times 1000. Nothing (the setting stays) for a negative value.
std::optional<int32_t> timingTextToMs(std::string_view text);

// The three timing values the window edits, and the values a recording can work with: a
// period of 0 would end a turn at once, an interval of 0 would take a picture on every
// frame, and hours-long values are typing slips.
enum class TimingValue { period, interval, stillTime };
struct TimingRange {
    int32_t minMs;
    int32_t maxMs;
};
TimingRange timingRange(TimingValue value);
// The edited text in milliseconds when it is a number within the value's range; otherwise
// nothing, and hint (when given) receives the text that explains what is accepted.
std::optional<int32_t> acceptTimingText(TimingValue value, std::string_view text, std::string* hint = nullptr);
// Milliseconds as the edits show them: seconds with two decimals.
std::string msToTimingText(int32_t ms);

// The warning for a failed source from its VideoSource/Error record.
std::string sourceFailureText(int32_t errorCode);

// After a measured turn: the root key frames captured at or after the period are marked
// deleted, the others unmarked. Returns how many were marked.
int32_t markKeyFramesBeyondPeriod(Vortiq::Sequence& root, int32_t periodMs);

// Seconds of recording left, from the engine's period and elapsed time.
int32_t remainingRecordingSeconds(int32_t periodMs, int32_t tolerance2Ms, int32_t elapsedMs);

// The zone between the press point and the current point, normalised and clamped to the
// preview's client area.
Vortiq::Zone zoneFromDrag(double pressX, double pressY, double currentX, double currentY, int32_t previewWidth,
                          int32_t previewHeight);

// What the record button does in the current situation.
enum class RecordAction {
    stop,                // "停止": back to Ready and stop the engine
    askRerecordBranch,   // "record again?" (string-table entry 163), No as default; Yes re-records through the branch editor
    askRerecordRoot,     // "record again?" (string-table entry 163), Yes as default; Yes clears the sequence, then records
    startRecording,      // an empty sequence: record at once
};

// The window's state machine: state, paint routine, current sequence and key frame, the
// strip and the zone drag. Times are clock milliseconds.
class CaptureWindowLogic {
public:
    // How long a selected key frame replaces the live picture in the preview.
    static constexpr uint32_t kKeyFrameDisplayMs = 2000;

    CaptureState state() const { return state_; }
    PaintRoutine paintRoutine() const { return paint_; }
    Vortiq::Sequence* currentSequence() const { return sequence_; }
    int32_t currentKeyFrame() const { return keyFrame_; }
    // Key frames of the current sequence the window knows of (see setKeyFrameCount).
    int32_t keyFrameCount() const { return count_; }
    uint32_t lastSelectTime() const { return lastSelectMs_; }
    KeyFrameStrip& strip() { return strip_; }
    const KeyFrameStrip& strip() const { return strip_; }

    // Before a source: nothing drawn; the start of every animation view.
    void enterNoAnimation();
    void enterReady();
    // WM_RECORDING_STARTED.
    void enterRecording();
    // Forgets the current sequence (clearing the animation view).
    void forgetSequence();

    // The sequence the engine has taken with selectSequence: Ready, or BranchSelected for
    // a branch; the first key frame is current (-1 when empty).
    void selectSequence(Vortiq::Sequence* sequence, int32_t keyFrameCount);
    // The engine may append key frames while it records, so the window never reads the
    // sequence's size then; the count comes from the messages instead.
    void setKeyFrameCount(int32_t count);

    // A key frame the engine added is shown for a moment; one the user chose (previous, next,
    // a click in the strip) stays shown until backToLive().
    void selectKeyFrame(int32_t index, uint32_t nowMs, bool byUser = false);
    void backToLive() {
        pinned_ = false;
        selectedOnce_ = false;
    }
    bool keyFramePinned() const { return pinned_ && keyFrame_ >= 0 && keyFrame_ < count_; }
    bool previous(uint32_t nowMs);
    bool next(uint32_t nowMs);
    // A left click at x in the strip; true when it selected a key frame.
    bool clickStrip(int32_t x, uint32_t nowMs);
    // WM_KEYFRAME_ADDED with the key frame's position in its sequence.
    void keyFrameAdded(int32_t position, uint32_t nowMs);
    // The preview shows the selected key frame rather than the live picture.
    bool showsSelectedKeyFrame(uint32_t nowMs) const;

    RecordAction recordAction() const;

    // Mouse in the preview (preview pixels). Each returns whether it consumed the event;
    // only a drag in BranchSelected does, and then the current sequence's zone and preview
    // size change.
    bool pressPreview(double x, double y);
    bool movePreview(double x, double y, int32_t previewWidth, int32_t previewHeight);
    bool releasePreview(double x, double y);
    bool held() const { return held_; }

    // The state text the message area shows.
    struct TextInputs {
        bool turning = false;
        int32_t remainingSeconds = 0;
        bool hasSource = true;  // false for an imported animation
    };
    std::string stateText(const TextInputs& inputs) const;

private:
    void clearMouse();

    CaptureState state_ = CaptureState::NoAnimation;
    PaintRoutine paint_ = PaintRoutine::nothing;
    Vortiq::Sequence* sequence_ = nullptr;
    int32_t keyFrame_ = -1;
    int32_t count_ = 0;
    uint32_t lastSelectMs_ = 0;
    bool selectedOnce_ = false;
    bool pinned_ = false;
    KeyFrameStrip strip_;
    bool dragsZone_ = false;
    bool held_ = false;
    double pressX_ = 0, pressY_ = 0;
};

}  // namespace rotalux
