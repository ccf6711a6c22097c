// The engine's per-frame steps: adding key frames, the turn on the turntable and the
// hand-recorded sequence. All run on the engine thread.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "capture/system.h"
#include "core/settings_values.h"

namespace Vortiq {

namespace {

int32_t msBetween(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }

}  // namespace

bool System::grab(VideoSource& source) {
    if (source.grabFrame() && source.currentFrame() != nullptr) return true;
    failure_ = source.hasEnded() ? kSourceEnded : kSourceFailed;
    return false;
}

bool System::framesDiffer(const RgbImage& a, const RgbImage& b, ByteImage& map) {
    if (a.empty() || a.size() != b.size()) return true;
    if (map.size() != a.size()) map.resize(a.width, a.height);
    FrameAnalyser::differenceMap(a, b, map);
    return !FrameAnalyser::isUnchanged(map, blockSize_, changedBlockThreshold_);
}

bool System::anyBlockChanged(const RgbImage& a, const RgbImage& b) {
    if (a.empty() || a.size() != b.size()) return true;
    return !FrameAnalyser::isUnchanged(a, b, blockSize_, changedBlockThreshold_, analyser_.map());
}

bool System::trackChange(const RgbImage& frame, uint32_t now) {
    if (reference_.empty()) {
        // The source's first frame: nothing to compare with yet.
        reference_ = frame;
        return false;
    }
    if (!anyBlockChanged(frame, reference_)) return false;
    lastChangeMs_ = now;
    // Copied into the engine's own buffer rather than shared: sharing would make the source
    // take a fresh frame buffer (and fault in its pages) for every changed frame, which
    // costs more than the copy.
    reference_.resize(frame.width, frame.height);
    rotalux::copy(frame, reference_);
    return true;
}

bool System::trackTurnStart(const RgbImage& frame, uint32_t now) {
    if (reference_.empty() || reference_.size() != frame.size() || !anyBlockChanged(frame, reference_))
        return trackChange(frame, now);
    // A drifting light changes the picture too; only a change that remains once the light's
    // level is matched is the turntable starting.
    const bool lightOnly = changeIsLightOnly(frame, reference_);
    reference_.resize(frame.width, frame.height);
    rotalux::copy(frame, reference_);
    if (lightOnly) return false;
    lastChangeMs_ = now;
    return true;
}

bool System::changeIsLightOnly(const RgbImage& frame, const RgbImage& reference) {
    startGrids_[0].build(frame);
    startGrids_[1].build(reference);
    // Gains in steps of 1/64: a steady light's level matches to well within half a step, so
    // with a steady light this never changes the answer of the block test.
    int32_t steps[3];
    bool level = true;
    for (int c = 0; c < 3; ++c) {
        const double total = startGrids_[1].total(c);
        const double gain = total > 0 ? startGrids_[0].total(c) / total : 1.0;
        steps[c] = static_cast<int32_t>(std::lround(std::clamp(gain, 0.8, 1.25) * 64));
        level = level && steps[c] == 64;
    }
    if (level) return false;
    uint8_t lit[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) lit[c][v] = static_cast<uint8_t>(std::min(255, (v * steps[c] + 32) / 64));
    litReference_.resize(reference.width, reference.height);
    for (int32_t y = 0; y < reference.height; ++y) {
        const rotalux::Rgb8* in = reference.row(y);
        rotalux::Rgb8* out = litReference_.row(y);
        for (int32_t x = 0; x < reference.width; ++x)
            out[x] = {lit[0][in[x].red], lit[1][in[x].green], lit[2][in[x].blue]};
    }
    return !anyBlockChanged(frame, litReference_);
}

bool System::addKeyFrame(Sequence& sequence) {
    VideoSource* source = source_.load();
    if (source == nullptr || !grab(*source)) return false;
    std::unique_ptr<KeyFrame> keyFrame = animation_.makeKeyFrame(*source->currentFrame(), &sequence);
    if (turning_.load()) keyFrame->elapsed = msBetween(turnStartMs_, clock_.nowMs());
    if (!source->savePicture(keyFrame->picturePath)) {
        failure_ = kPictureNotStored;
        return false;  // the key frame never enters a list
    }
    int32_t elapsed = 0;
    size_t position = 0;
    {
        // The window reads the list under this lock while the engine records (see
        // announcedKeyFrame); appending may move the list's storage.
        std::lock_guard lock(keyFramesMutex_);
        elapsed = animation_.addKeyFrame(std::move(keyFrame)).elapsed;
        position = sequence.keyFrames.size() - 1;
    }
    handSeen_ = false;
    modified_.store(true);
    post(rotalux::WM_KEYFRAME_ADDED, static_cast<intptr_t>(position), elapsed);
    return true;
}

// ---- On the turntable ----

void System::startTurn() {
    const int32_t period = rotalux::setting::turnPeriod.read(settings_);
    period_.store(period);
    const int32_t tolerance2 = rotalux::setting::periodSampleTolerance2.read(settings_);
    // Until a period has been measured once, the looser tolerance accepts the first one.
    const bool measured = settings_.getBool("Turn", "PeriodMeasured", false);
    const int32_t tolerance1 = measured ? rotalux::setting::periodSampleTolerance1.read(settings_) : tolerance2;
    turn_.start(TurnTiming::of(period, tolerance1, tolerance2));
    turnStarted_ = false;
    turnStartMs_ = 0;
    turnTimedOut_.store(false);
    turning_.store(true);
}

bool System::turnStep(VideoSource& source, Sequence& sequence) {
    if (!grab(source)) return false;
    const uint32_t now = clock_.nowMs();
    const bool turning = turning_.load();
    bool changed = false;
    if (!turning)
        changed = trackTurnStart(*source.currentFrame(), now);
    else if (addTurnKeyFrameWhenStill_)
        changed = trackChange(*source.currentFrame(), now);
    if (!turning) {
        // With monitoring on, the turn waits until the turntable starts to move.
        if (!monitorTurntable_ || changed) startTurn();
        return true;
    }
    if (!turnStarted_) return turnFirstFrame(sequence, now);

    const TurnMeasurement::Step step = turn_.addFrame(*source.currentFrame(), msBetween(turnStartMs_, now));
    if (step == TurnMeasurement::Step::timedOut) {
        // Agreeing estimates still count at the time-out.
        finishTurn(!turn_.estimatesAgree());
        return true;
    }
    if (!turnKeyFrameTiming(sequence, now)) return false;
    if (step == TurnMeasurement::Step::decided) finishTurn(false);
    return true;
}

bool System::turnFirstFrame(Sequence& sequence, uint32_t now) {
    turn_.addFrame(*source_.load()->currentFrame(), 0);
    turnStartMs_ = now;
    turnStarted_ = true;
    if (addTurnKeyFrameWhenStill_) return true;
    if (!addKeyFrame(sequence)) return false;
    lastKeyFrameMs_ = now;
    return true;
}

bool System::turnKeyFrameTiming(Sequence& sequence, uint32_t now) {
    bool add = false;
    if (!addTurnKeyFrameWhenStill_) {
        add = now - lastKeyFrameMs_ >= keyFrameSpanMs_;
    } else if (now - lastChangeMs_ >= keyFrameStillMs_) {
        // The turntable rests: take the view unless it is the one already taken.
        lastChangeMs_ = now;
        KeyFrame* last = sequence.keyFrames.empty() ? nullptr : sequence.keyFrames.back();
        add = last == nullptr || !last->loadPixels() || anyBlockChanged(*source_.load()->currentFrame(), last->picture);
    }
    if (!add) return true;
    if (!addKeyFrame(sequence)) return false;
    lastKeyFrameMs_ = now;
    lastChangeMs_ = now;
    return true;
}

void System::finishTurn(bool timedOut) {
    turnTimedOut_.store(timedOut);
    const int32_t period = turn_.periodAfter(!timedOut);
    if (!timedOut) {
        settings_.setInt("Turn", "Period", period);
        settings_.setString("Turn", "PeriodMeasured", "1");
    }
    period_.store(period);
    recording_.store(false);
    turning_.store(false);
    post(rotalux::WM_TURN_FINISHED, timedOut ? 1 : 0, period);
}

// ---- By hand ----

bool System::handStep(VideoSource& source, Sequence& sequence) {
    // The first picture of a hand-recorded sequence is taken at once.
    if (sequence.keyFrames.empty()) return addKeyFrame(sequence);
    if (!grab(source)) return false;
    if (!automaticKeyFrames_.load()) return true;
    const RgbImage& frame = *source.currentFrame();
    const uint32_t now = clock_.nowMs();
    trackChange(frame, now);
    KeyFrame& last = *sequence.keyFrames.back();
    // The hand search needs the whole map against the last key frame, but only until a hand
    // has been seen; after that the comparison only matters once the picture is still, and
    // its first changed block answers it.
    bool mapMade = false;
    bool differs = false;
    if (!handSeen_) {
        const bool comparable = last.loadPixels() && last.picture.size() == frame.size();
        differs = framesDiffer(frame, last.picture, handMap_);
        mapMade = true;
        if (comparable &&
            FrameAnalyser::handDetected(handMap_, blockSize_, changedBlockThreshold_, handThreshold_))
            handSeen_ = true;
    }
    const bool stillLongEnough = now - lastChangeMs_ >= handStillMs_;
    if (!handSeen_ || !stillLongEnough) return true;
    if (!mapMade) {
        last.loadPixels();
        differs = anyBlockChanged(frame, last.picture);
    }
    // A hand came in from the edge since the last key frame, the picture has been still for
    // a while, and the object now looks different.
    if (differs) return addKeyFrame(sequence);
    return true;
}

}  // namespace Vortiq
