/*
 * Holds the capture window's logic without widgets: layout geometry from screen size and settings,
 * control enablement and message texts, checks on timing entries typed in seconds, and the state
 * machine in CaptureWindowLogic. The state machine tracks the selected sequence, its key frame
 * count and current index, keeps the thumbnail strip's count and scroll position in step, and
 * records preview drags into a branch sequence's zone. Selection timing uses millisecond stamps
 * the caller passes in, so the class reads no clock itself.
 */
#include "app/capture_window_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/key_frame.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "core/string_table.h"

namespace rotalux {

namespace {

constexpr const char* kFullWidthColon = "：";

// Truncates toward zero, so pixel sizes here drop fractions instead of rounding.
int32_t truncated(double value) { return static_cast<int32_t>(value); }

}  // namespace

// ---- Layout ----

LayoutSettings LayoutSettings::read(const Settings& settings) {
    LayoutSettings s;
    s.windowBorder = settings.getInt("View", "WindowBorder", 70);
    s.margin = settings.getInt("View", "MarginHeight", 10);
    s.scrollBarHeight = settings.getInt("View", "ScrollBarHeight", 20);
    s.messageTipHeight = settings.getInt("View", "MessageTipHeight", 20);
    // Both read MessageEditHeight; they differ only when the key is missing, giving 50 for the
    // height limit and 60 for the area actually laid out.
    s.messageEditHeightForLimit = settings.getInt("View", "MessageEditHeight", 50);
    s.messageEditHeight = settings.getInt("View", "MessageEditHeight", 60);
    return s;
}

// With a 1080 high screen and the defaults, 1080 - 70 - 40 - 20 - 20 - 50 = 880, so previews may
// be up to 880 / 1.125 ≈ 782 pixels high.
double maxPreviewHeight(int32_t screenHeight, const LayoutSettings& s) {
    // The strip is an eighth of the preview high, hence 1.125 previews.
    return (screenHeight - s.windowBorder - 4 * s.margin - s.scrollBarHeight - s.messageTipHeight -
            s.messageEditHeightForLimit) /
           1.125;
}

CaptureLayout computeCaptureLayout(int32_t frameWidth, int32_t frameHeight, double maxHeight,
                                   const LayoutSettings& s) {
    constexpr int32_t kLeft = 250;
    constexpr int32_t kButtonWidth = 25;
    constexpr int32_t kButtonHeight = 20;
    CaptureLayout l;
    l.previewWidth = frameWidth;
    l.previewHeight = frameHeight;
    // Only frames taller than the limit shrink, keeping their aspect; a 1920 by 1080 frame under a
    // limit of 782.2 gets scale 0.724, height 782 and width 1390. The frameHeight > 0 test keeps
    // the division away from zero.
    if (frameHeight > maxHeight && frameHeight > 0) {
        l.scale = maxHeight / frameHeight;
        l.previewHeight = truncated(maxHeight);
        l.previewWidth = truncated(frameWidth * l.scale);
    }
    const int32_t m = s.margin;
    l.strip = {kLeft, m, l.previewWidth, l.previewHeight / 8};
    l.thumbWidth = truncated(l.previewWidth * 0.125);
    l.thumbHeight = truncated(l.previewHeight * 0.125);

    // Rows go down from the top margin: strip, then the buttons and scroll bar, then the preview;
    // with a 782 high preview and a margin of 10 the strip is 97 high, the buttons sit at y 117
    // and the preview at y 147.
    int32_t y = 2 * m + l.previewHeight / 8;
    l.previousButton = {kLeft, y, kButtonWidth, kButtonHeight};
    l.nextButton = {280, y, kButtonWidth, kButtonHeight};
    l.scrollBar = {320, y, l.previewWidth - 70, 20};

    y += m + s.scrollBarHeight;
    l.preview = {kLeft, y, l.previewWidth, l.previewHeight};

    // The message rows never start above y 340 and the area is at least 600 wide, so small
    // previews still leave room for them.
    y = std::max(340, y + l.previewHeight + m);
    l.messageLabel = {5, y, 240, s.messageTipHeight};
    l.messageArea = {0, y + s.messageTipHeight, std::max(600, l.preview.right()), s.messageEditHeight};
    return l;
}

// ---- Controls and texts ----

ControlStates controlStates(CaptureState state, bool sequenceHasKeyFrames, bool hasSource) {
    ControlStates c;
    const bool recording = state == CaptureState::Recording;
    c.comboEnabled = sequenceHasKeyFrames && !recording;
    // While recording the button stays enabled even without a source, so the recording can still
    // be stopped.
    c.recordEnabled = state != CaptureState::NoAnimation && (hasSource || recording);
    c.recordText = loadString(recording ? 161 : 162);
    c.timingEnabled = !recording;
    c.stepButtonsEnabled = state == CaptureState::Ready || state == CaptureState::BranchSelected;
    return c;
}

ComboMode applyComboMode(Vortiq::Sequence& sequence) {
    ComboMode mode;
    const int32_t kindBefore = sequence.kind;
    // Any kind other than turntable is rewritten to by-hand here, changing the sequence itself.
    if (sequence.kind == Vortiq::Sequence::kTurntable) {
        mode.label = loadString(171) + kFullWidthColon;
        mode.items = {"", loadString(172), loadString(173)};
    } else {
        sequence.kind = Vortiq::Sequence::kByHand;
        mode.label = loadString(174) + kFullWidthColon;
        mode.items = {"", loadString(175), loadString(176), loadString(177), loadString(178)};
        // Only a branch, one with a parent key frame, gets the sixth choice.
        if (sequence.parentKeyFrame != nullptr) mode.items.push_back(loadString(179));
    }
    const bool sameKind = kindBefore == sequence.kind;
    // Item 0 is blank, so a trigger type is kept only if the kind was not changed and it indexes a
    // non-blank item; a root by-hand sequence with trigger 5 has just 5 items and falls back to 0,
    // while a branch keeps it.
    const bool known = sequence.triggerType > 0 && sequence.triggerType < static_cast<int32_t>(mode.items.size());
    mode.selection = sameKind && known ? sequence.triggerType : 0;
    return mode;
}

std::string comboHoverText(int32_t kind) { return loadString(kind == Vortiq::Sequence::kByHand ? 156 : 157); }

std::optional<int32_t> timingTextToMs(std::string_view text) {
    const std::string copy(text);
    // atof: the leading decimal number, 0 for an empty or non-numeric text.
    const double ms = std::atof(copy.c_str()) * 1000;
    // Negative and NaN results are refused; "1.5" gives 1500, and infinity or anything above the
    // int32 range is capped at 2147483647.
    if (ms < 0 || std::isnan(ms)) return std::nullopt;
    return static_cast<int32_t>(std::min(ms, 2147483647.0));
}

TimingRange timingRange(TimingValue value) {
    // The ranges the settings store reads these values with.
    const IntSetting& stored = value == TimingValue::period     ? setting::turnPeriod
                               : value == TimingValue::interval ? setting::addTurnKeyFrameSpanTime
                                                                : setting::addTurnKeyFrameStaticTime;
    return {stored.min, stored.max};
}

std::optional<int32_t> acceptTimingText(TimingValue value, std::string_view text, std::string* hint) {
    const TimingRange range = timingRange(value);
    const std::optional<int32_t> ms = timingTextToMs(text);
    // atof reads "abc" as 0, which is then refused like a typed 0.
    if (ms && *ms >= range.minMs && *ms <= range.maxMs) return ms;
    if (hint != nullptr) {
        const char* what = value == TimingValue::period     ? "转盘周期"
                           : value == TimingValue::interval ? "录制一张画面的间隔时间"
                                                            : "物体保持静止的时间";
        char text[256];
        // The bounds are printed in seconds with two decimals; snprintf cuts off a message longer
        // than the buffer.
        std::snprintf(text, sizeof text, "%s须在%s秒到%s秒之间，已保留原来的值。", what,
                      msToTimingText(range.minMs).c_str(), msToTimingText(range.maxMs).c_str());
        *hint = text;
    }
    return std::nullopt;
}

std::string msToTimingText(int32_t ms) {
    char text[32];
    // 120000 becomes "120.00".
    std::snprintf(text, sizeof text, "%.2f", ms / 1000.0);
    return text;
}

std::string sourceFailureText(int32_t errorCode) {
    constexpr int32_t kAutofocusFailed = 36097;
    constexpr int32_t kCameraReadFailed = -1;
    if (errorCode == kAutofocusFailed) return loadString(182);
    if (errorCode == kCameraReadFailed) return "Reading data from camera failed, please check the device connection!";
    return loadString(181);
}

int32_t markKeyFramesBeyondPeriod(Vortiq::Sequence& root, int32_t periodMs) {
    int32_t marked = 0;
    for (Vortiq::KeyFrame* keyFrame : root.keyFrames) {
        // Assigns the flag both ways, so key frames under the period are unmarked again; only the
        // root's own key frame list is examined.
        keyFrame->deleted = keyFrame->elapsed >= periodMs;
        marked += keyFrame->deleted;
    }
    return marked;
}

int32_t remainingRecordingSeconds(int32_t periodMs, int32_t tolerance2Ms, int32_t elapsedMs) {
    // Allows a tenth of the period plus the tolerance past the period; with a 120000 ms period,
    // 2000 ms tolerance and 100000 ms elapsed this is 34000 / 1000 = 34 seconds. Integer division
    // truncates toward zero, so up to 999 ms overdue still reads 0.
    return (periodMs / 10 + periodMs + tolerance2Ms - elapsedMs) / 1000;
}

Vortiq::Zone zoneFromDrag(double pressX, double pressY, double currentX, double currentY, int32_t previewWidth,
                          int32_t previewHeight) {
    // Corners are ordered and clamped to the preview, so dragging from (300, 50) to (100, -20) on
    // a 640 by 480 preview gives the zone (100, 0, 300, 50).
    auto clampX = [&](double x) { return truncated(std::clamp(x, 0.0, static_cast<double>(previewWidth))); };
    auto clampY = [&](double y) { return truncated(std::clamp(y, 0.0, static_cast<double>(previewHeight))); };
    return {clampX(std::min(pressX, currentX)), clampY(std::min(pressY, currentY)),
            clampX(std::max(pressX, currentX)), clampY(std::max(pressY, currentY))};
}

// ---- State machine ----

void CaptureWindowLogic::enterNoAnimation() {
    state_ = CaptureState::NoAnimation;
    paint_ = PaintRoutine::nothing;
    selectedOnce_ = false;
    pinned_ = false;
    clearMouse();
}

void CaptureWindowLogic::enterReady() {
    state_ = CaptureState::Ready;
    paint_ = PaintRoutine::ready;
    selectedOnce_ = false;
    pinned_ = false;
    clearMouse();
}

void CaptureWindowLogic::enterRecording() {
    state_ = CaptureState::Recording;
    paint_ = PaintRoutine::recording;
    selectedOnce_ = false;
    pinned_ = false;
    clearMouse();
}

void CaptureWindowLogic::forgetSequence() {
    sequence_ = nullptr;
    keyFrame_ = -1;
    count_ = 0;
    strip_.setCount(0);
    strip_.setPosition(0);
}

void CaptureWindowLogic::selectSequence(Vortiq::Sequence* sequence, int32_t keyFrameCount) {
    sequence_ = sequence;
    setKeyFrameCount(keyFrameCount);
    keyFrame_ = count_ > 0 ? 0 : -1;
    if (sequence != nullptr && sequence->parentKeyFrame != nullptr) {
        state_ = CaptureState::BranchSelected;
        paint_ = PaintRoutine::branch;
        selectedOnce_ = false;
        pinned_ = false;
        clearMouse();
        // Set after clearMouse(), which clears it; only a branch enables dragging out a zone.
        dragsZone_ = true;
    } else {
        enterReady();
    }
}

void CaptureWindowLogic::setKeyFrameCount(int32_t count) {
    count_ = std::max(0, count);
    strip_.setCount(count_);
    // Keeps the index inside the new count; with a count of 0 it becomes -1.
    if (keyFrame_ >= count_) keyFrame_ = count_ - 1;
}

void CaptureWindowLogic::selectKeyFrame(int32_t index, uint32_t nowMs, bool byUser) {
    if (index < 0 || index >= count_) return;
    lastSelectMs_ = nowMs;
    selectedOnce_ = true;
    pinned_ = byUser;
    keyFrame_ = index;
    strip_.scrollToShow(index);
}

bool CaptureWindowLogic::previous(uint32_t nowMs) {
    if (sequence_ == nullptr || state_ == CaptureState::Recording || keyFrame_ <= 0) return false;
    selectKeyFrame(keyFrame_ - 1, nowMs, true);
    return true;
}

bool CaptureWindowLogic::next(uint32_t nowMs) {
    if (keyFrame_ == -1 || keyFrame_ >= count_ - 1) return false;
    selectKeyFrame(keyFrame_ + 1, nowMs, true);
    return true;
}

bool CaptureWindowLogic::clickStrip(int32_t x, uint32_t nowMs) {
    if (state_ == CaptureState::Recording || sequence_ == nullptr) return false;
    const int32_t index = strip_.indexAt(x);
    if (index < 0) return false;
    selectKeyFrame(index, nowMs, true);
    return true;
}

void CaptureWindowLogic::keyFrameAdded(int32_t position, uint32_t nowMs) {
    if (position + 1 > count_) setKeyFrameCount(position + 1);
    // Moves to the last key frame, whatever position was reported.
    selectKeyFrame(count_ - 1, nowMs);
}

bool CaptureWindowLogic::showsSelectedKeyFrame(uint32_t nowMs) const {
    if (keyFramePinned()) return true;
    // Subtracting unsigned stamps stays correct when the millisecond counter wraps past 2^32.
    return selectedOnce_ && keyFrame_ >= 0 && keyFrame_ < count_ && nowMs - lastSelectMs_ < kKeyFrameDisplayMs;
}

RecordAction CaptureWindowLogic::recordAction() const {
    if (state_ == CaptureState::Recording) return RecordAction::stop;
    // Order matters: a recording in progress stops first, then a branch asks before rerecording,
    // then a root with key frames asks, and only an empty root starts directly.
    if (sequence_ != nullptr && sequence_->parentKeyFrame != nullptr) return RecordAction::askRerecordBranch;
    return count_ > 0 ? RecordAction::askRerecordRoot : RecordAction::startRecording;
}

bool CaptureWindowLogic::pressPreview(double x, double y) {
    pressX_ = x;
    pressY_ = y;
    held_ = true;
    return false;
}

bool CaptureWindowLogic::movePreview(double x, double y, int32_t previewWidth, int32_t previewHeight) {
    if (!dragsZone_ || !held_ || sequence_ == nullptr || sequence_->parentKeyFrame == nullptr) return false;
    // Returns true only when the zone changed; the preview size is stored with it so the zone's
    // pixel coordinates stay tied to that size.
    sequence_->zone = zoneFromDrag(pressX_, pressY_, x, y, previewWidth, previewHeight);
    sequence_->previewWidth = previewWidth;
    sequence_->previewHeight = previewHeight;
    return true;
}

bool CaptureWindowLogic::releasePreview(double, double) {
    held_ = false;
    return false;
}

void CaptureWindowLogic::clearMouse() {
    dragsZone_ = false;
    held_ = false;
}

std::string CaptureWindowLogic::stateText(const TextInputs& in) const {
    switch (paint_) {
        case PaintRoutine::ready: {
            if (sequence_ == nullptr) return {};
            char shown[160] = "";
            // The index line is shown when a key frame is pinned or when there is no live source
            // to show instead.
            if (count_ > 0 && keyFrame_ >= 0 && (keyFramePinned() || !in.hasSource)) {
                // On the first line with a live source: the message area holds three lines.
                std::snprintf(shown, sizeof shown, "正在显示第%d张画面（共%d张）%s", keyFrame_ + 1, count_,
                              in.hasSource ? "，单击预览图返回实时画面。" : "\r\n");
            }
            if (!in.hasSource)
                return shown + std::string("当前没有视频设备。可以用'前一张'、'后一张'或单击缩略图查看各张画面，"
                                           "点击工具栏的'保存'按钮保存；如需录制，请点击'< 上一步'选择视频设备。\r\n");
            return shown + (count_ > 0 ? loadString(164, count_) : loadString(166));
        }
        case PaintRoutine::recording:
            if (!in.turning) return loadString(167);
            return (in.remainingSeconds <= 0 ? loadString(169) : loadString(168, in.remainingSeconds)) +
                   loadString(170);
        case PaintRoutine::branch:
            return loadString(164, count_);
        case PaintRoutine::nothing:
            break;
    }
    return {};
}

}  // namespace rotalux
