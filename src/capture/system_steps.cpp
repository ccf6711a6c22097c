// The engine's per-frame steps: adding key frames, the turn on the turntable and the
// hand-recorded sequence. All run on the engine thread.

#include <cmath>
#include <cstdlib>

#include "capture/system.h"
#include "core/settings_values.h"

namespace Vortiq {

namespace {

constexpr double kNoDifferenceYet = 1e18;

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

bool System::addKeyFrame(Sequence& sequence) {
    VideoSource* source = source_.load();
    if (source == nullptr || !grab(*source)) return false;
    std::unique_ptr<KeyFrame> keyFrame = animation_.makeKeyFrame(*source->currentFrame(), &sequence);
    if (turning_.load()) keyFrame->elapsed = msBetween(turnStartMs_, clock_.nowMs());
    if (!source->savePicture(keyFrame->picturePath)) {
        failure_ = kPictureNotStored;
        return false;  // the key frame never enters a list
    }
    const KeyFrame& added = animation_.addKeyFrame(std::move(keyFrame));
    handSeen_ = false;
    modified_.store(true);
    post(rotalux::WM_KEYFRAME_ADDED, static_cast<intptr_t>(sequence.keyFrames.size() - 1), added.elapsed);
    return true;
}

// ---- On the turntable ----

void System::startTurn() {
    setPeriod(rotalux::setting::turnPeriod.read(settings_));
    smallestDifference1_ = smallestDifference2_ = kNoDifferenceYet;
    elapsedMs_ = 0;
    turnStarted_ = false;
    turnStartMs_ = 0;
    smallestTime1_ = smallestTime2_ = 0;
    secondReferenceTaken_ = false;
    secondReferenceMs_ = 0;
    turnTimedOut_.store(false);
    turning_.store(true);
}

bool System::turnStep(VideoSource& source, Sequence& sequence) {
    if (!grab(source)) return false;
    const uint32_t now = clock_.nowMs();
    const bool turning = turning_.load();
    bool changed = false;
    if (!turning || addTurnKeyFrameWhenStill_) changed = trackChange(*source.currentFrame(), now);
    if (!turning) {
        // With monitoring on, the turn waits until the turntable starts to move.
        if (!monitorTurntable_ || changed) startTurn();
        return true;
    }
    if (!turnStarted_) return turnFirstFrame(sequence, now);

    elapsedMs_ = msBetween(turnStartMs_, now);
    if (!secondReferenceTaken_ && elapsedMs_ > tenthPeriod_.load()) {
        secondReference_ = *source.currentFrame();
        secondReferenceMs_ = now;
        secondReferenceTaken_ = true;
    }
    if (elapsedMs_ >= timeOut_.load()) {
        // For turns shorter than about 33 s the decision point (a tenth and the tolerance
        // past the period) lies beyond the time-out; agreeing estimates still count then.
        finishTurn(!estimatesAgree());
        return true;
    }
    if (!turnKeyFrameTiming(sequence, now)) return false;
    // Views of the first half resemble the start naturally; only later ones are candidates.
    if (elapsedMs_ > halfPeriod_.load()) compareWithReferences(*source.currentFrame(), now, elapsedMs_);
    return true;
}

bool System::turnFirstFrame(Sequence& sequence, uint32_t now) {
    firstReference_ = *source_.load()->currentFrame();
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

void System::compareWithReferences(const RgbImage& frame, uint32_t now, int32_t elapsed) {
    if (frame.size() == firstReference_.size()) {
        const double d1 = static_cast<double>(FrameAnalyser::totalDifference(frame, firstReference_));
        if (d1 < smallestDifference1_) {
            smallestDifference1_ = d1;
            smallestTime1_ = elapsed;
        }
    }
    if (secondReferenceTaken_ && frame.size() == secondReference_.size()) {
        const double d2 = static_cast<double>(FrameAnalyser::totalDifference(frame, secondReference_));
        if (d2 < smallestDifference2_) {
            smallestDifference2_ = d2;
            smallestTime2_ = msBetween(secondReferenceMs_, now);
        }
    }
    if (elapsed <= period_.load() + tenthPeriod_.load() + tolerance2_.load()) return;
    if (estimatesAgree()) finishTurn(false);
}

bool System::estimatesAgree() const {
    // Two independent estimates of the period: back to the first view, and back to a view
    // taken a tenth of a period in. They must agree (and, loosely, match the old period).
    if (!secondReferenceTaken_ || smallestDifference1_ >= kNoDifferenceYet ||
        smallestDifference2_ >= kNoDifferenceYet)
        return false;
    const int32_t t1 = smallestTime1_;
    const int32_t t2 = smallestTime2_;
    const int32_t tolerance2 = tolerance2_.load();
    const int32_t spread = std::abs(t1 - t2);
    if (spread < tolerance1_.load()) return true;
    return std::abs((t1 + t2) / 2 - period_.load()) < tolerance2 && spread < tolerance2;
}

void System::finishTurn(bool timedOut) {
    turnTimedOut_.store(timedOut);
    const int32_t t1 = smallestTime1_;
    const int32_t t2 = smallestTime2_;
    int32_t period = period_.load();
    if (!timedOut) {
        period = static_cast<int32_t>((static_cast<double>(t2) + t1) * 0.5);
        settings_.setInt("Turn", "Period", period);
        settings_.setString("Turn", "PeriodMeasured", "1");
    } else {
        // A timed-out turn keeps a period only when one estimate is close to the old one;
        // nothing is written, since the turn was not recognised.
        const int32_t e1 = std::abs(t1 - period);
        const int32_t e2 = std::abs(t2 - period);
        const int32_t tolerance2 = tolerance2_.load();
        if (e1 < e2 && e1 < tolerance2)
            period = t1;
        else if (e2 < e1 && e2 < tolerance2)
            period = t2;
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
