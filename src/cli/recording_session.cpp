/*
 * Drives one recording against the capture engine and turns the engine's posted messages into
 * RecordingEvents for an observer. record() first asks for a new sequence and waits for the
 * answer, then attaches the source, starts recording and loops. In that loop each message from the
 * sink is handled, and between messages progress is reported and the time limit checked. handle()
 * and finishTurn() decide when the recording ends and pause the engine. result() then reads the
 * sequence and turns that end into success or a failure text, with event times counted from the
 * clock reading taken when record() begins.
 */
#include "cli/recording_session.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "capture/key_frame.h"

namespace rotalux::cli {

using Vortiq::Sequence;
using Vortiq::System;

namespace {

// How long the waiting thread sleeps between looks at the clock and the time limit.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
// The engine answers a new-sequence request within a pass of its loop; this much silence
// means it has stopped.
constexpr auto kEngineAnswerWait = std::chrono::seconds(30);

// For example, 18000 ms gives "18.0 s"; 32 characters hold any uint32_t in this form.
std::string secondsText(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

RecordingEvent eventOf(EventKind kind) {
    RecordingEvent event;
    event.kind = kind;
    return event;
}

}  // namespace

// Sets or clears the deleted mark of every root key frame and returns how many stay unmarked. With
// period 12000 and frames at 0, 6000 and 12000 ms, 2 are kept; with INT32_MAX every frame is kept.
size_t markBeyondOneTurn(Sequence& root, int32_t periodMs) {
    size_t kept = 0;
    for (Vortiq::KeyFrame* keyFrame : root.keyFrames) {
        keyFrame->deleted = keyFrame->elapsed >= periodMs;
        kept += keyFrame->deleted ? 0 : 1;
    }
    return kept;
}

// Why a key frame's picture could not be stored, as far as the working folder tells.
std::string storageHint(const std::string& folder) {
    // If statvfs fails, its errno text is given; zero available blocks means a full disk; then
    // write access is checked; if none of these applies, only the folder is named.
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) return " in " + folder + ": " + std::strerror(errno);
    if (space.f_bavail == 0) return " in " + folder + ": the disk is full";
    if (::access(folder.c_str(), W_OK) != 0) return " in " + folder + ": " + std::strerror(errno);
    return " in " + folder;
}

std::string sourceFailureText(intptr_t outcome, int32_t errorCode) {
    const std::string code = " (error " + std::to_string(errorCode) + ")";
    // Checked before the error code, so the end of the source never carries an error text.
    if (outcome == System::kSourceEnded) return "the source has no more frames";
    // A camera that cannot focus fails the key frame's photo, which the engine sees as a
    // picture not stored.
    if (errorCode == Vortiq::VideoSource::kErrorAutofocus) return "autofocus failed; set the lens to manual focus" + code;
    if (outcome == System::kPictureNotStored) return "a key frame's picture could not be written";
    // This code gets the fixed connection message, without the number.
    if (errorCode == Vortiq::VideoSource::kErrorCameraRead)
        return "Reading data from camera failed, please check the device connection!";
    return "reading the video data failed; check the device connection" + code;
}

RecordingSession::RecordingSession(Settings& settings, Clock& clock, RecordingObserver& observer)
    : settings_(settings), clock_(clock), observer_(observer), sink_(clock), engine_(&sink_, settings, clock) {}

void RecordingSession::report(RecordingEvent event, uint32_t atMs) {
    // Both values are readings of the same clock, so the difference is the time since record()
    // began.
    event.tMs = atMs - originMs_;
    observer_.onEvent(event);
}

bool RecordingSession::createSequence() {
    // Other messages that arrive before the answer are handled and reported too.
    engine_.requestNewSequence();
    // The deadline is on the steady clock, so a simulated clock that does not advance cannot stall
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + kEngineAnswerWait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<StampedMessage> message = sink_.waitNext(kWaitSlice);
        if (!message) continue;
        handle(*message);
        if (message->message == WM_SEQUENCE_CREATED) return true;
    }
    return false;
}

RecordingResult RecordingSession::record(Vortiq::VideoSource& source, const RecordingPlan& plan) {
    // Reset for this call, so event times and counts start from zero.
    originMs_ = clock_.nowMs();
    failure_.clear();
    keyFramesAdded_ = 0;
    // Photo recording changes which failures get a storage hint in handle().
    photoRecording_ = source.keyFrameMode() == 1;
    if (!createSequence()) {
        failure_ = "the capture engine did not answer";
        // The source was never attached here, so nothing needs detaching.
        return result(RecordingEnd::engineSilent, plan);
    }
    // Nothing is grabbed until recording starts, so a simulated clock stands still here.
    engine_.pause();
    if (Sequence* sequence = engine_.currentSequence(); sequence != nullptr && plan.byHand)
        sequence->kind = Sequence::kByHand;
    engine_.setAutomaticKeyFrames(plan.byHand);
    engine_.attachSource(&source);
    engine_.requestStartRecording();

    std::optional<RecordingEnd> end;
    bool limitReached = false;
    while (!end) {
        const uint32_t now = clock_.nowMs() - originMs_;
        // With no limit (nullopt), the loop ends only through a message.
        if (!limitReached && plan.limitMs && now >= *plan.limitMs) {
            // Messages already posted are still reported: they describe the model kept.
            engine_.pause();
            limitReached = true;
        }
        // Once the limit is reached, messages already posted are drained without waiting, and the
        // first empty poll ends the recording.
        std::optional<StampedMessage> message = sink_.waitNext(limitReached ? std::chrono::milliseconds(0) : kWaitSlice);
        if (message) {
            // A message that ends the recording takes precedence over the time limit.
            end = handle(*message);
            continue;
        }
        if (limitReached) {
            end = RecordingEnd::timeLimit;
            report(eventOf(EventKind::timeLimit), clock_.nowMs());
            break;
        }
        const RecordingPhase phase = plan.byHand           ? RecordingPhase::byHand
                                     : engine_.isTurning() ? RecordingPhase::turning
                                                           : RecordingPhase::waitingForTurntable;
        // Counted from the messages: the model belongs to the engine thread while it runs.
        observer_.onProgress(now, phase, keyFramesAdded_);
    }
    // Detached on every end the loop reaches, before result() reads the sequence.
    engine_.attachSource(nullptr);
    return result(*end, plan);
}

std::optional<RecordingEnd> RecordingSession::handle(const StampedMessage& message) {
    switch (message.message) {
        case WM_VIDEO_SOURCE_ATTACHED:
            // wParam and lParam carry the frame width and height.
            frameWidth_ = static_cast<int32_t>(message.wParam);
            frameHeight_ = static_cast<int32_t>(message.lParam);
        {
            RecordingEvent event = eventOf(EventKind::sourceAttached);
            event.width = frameWidth_;
            event.height = frameHeight_;
            report(event, message.atMs);
            return std::nullopt;
        }
        case WM_SEQUENCE_CREATED: {
            RecordingEvent event = eventOf(EventKind::sequenceCreated);
            event.index = static_cast<int32_t>(message.wParam);
            report(event, message.atMs);
            return std::nullopt;
        }
        case WM_RECORDING_STARTED:
            report(eventOf(EventKind::recordingStarted), message.atMs);
            return std::nullopt;
        case WM_KEYFRAME_ADDED: {
            RecordingEvent event = eventOf(EventKind::keyFrameAdded);
            event.index = static_cast<int32_t>(message.wParam);
            event.elapsedMs = static_cast<int32_t>(message.lParam);
            ++keyFramesAdded_;
            report(event, message.atMs);
            return std::nullopt;
        }
        case WM_TURN_FINISHED:
            return finishTurn(message);
        case WM_VIDEO_SOURCE_FAILED: {
            engine_.pause();
            // wParam carries the outcome; the error code is read from the VideoSource.Error
            // setting, which defaults to 0.
            if (message.wParam == System::kSourceEnded) {
                report(eventOf(EventKind::sourceEnded), message.atMs);
                return RecordingEnd::sourceEnded;
            }
            const int32_t code = settings_.getInt("VideoSource", "Error", 0);
            failure_ = sourceFailureText(message.wParam, code);
            // In photo recording the camera takes the picture; the folder is not to blame.
            if (message.wParam == System::kPictureNotStored && !photoRecording_ && code != Vortiq::VideoSource::kErrorAutofocus)
                failure_ += storageHint(settings_.runFolder(settings_.editSourceFolder()));
            RecordingEvent event = eventOf(EventKind::sourceFailed);
            event.error = failure_;
            event.errorCode = code;
            report(event, message.atMs);
            return RecordingEnd::sourceFailed;
        }
        default:
            return std::nullopt;
    }
}

std::optional<RecordingEnd> RecordingSession::finishTurn(const StampedMessage& message) {
    engine_.pause();
    // A nonzero wParam means the turn timed out; lParam carries the measured period.
    const bool timedOut = message.wParam != 0;
    periodMs_ = static_cast<int32_t>(message.lParam);
    RecordingEvent event = eventOf(EventKind::turnFinished);
    event.timedOut = timedOut;
    event.periodMs = periodMs_;
    // With no root sequence, keyFrames and kept stay 0 in the event.
    if (Sequence* root = engine_.animation().root()) {
        event.keyFrames = root->keyFrames.size();
        // A timed-out turn never recognised its starting view, so no period says where one
        // turn ends; every picture is kept for the user to trim.
        event.kept = timedOut ? markBeyondOneTurn(*root, INT32_MAX) : markBeyondOneTurn(*root, periodMs_);
    }
    report(event, message.atMs);
    // result() counts both turn ends as success.
    return timedOut ? RecordingEnd::turnTimedOut : RecordingEnd::turnMeasured;
}

RecordingResult RecordingSession::result(RecordingEnd end, const RecordingPlan& plan) {
    RecordingResult out;
    out.end = end;
    out.periodMs = periodMs_;
    out.frameWidth = frameWidth_;
    out.frameHeight = frameHeight_;
    if (const Sequence* sequence = engine_.currentSequence()) {
        out.keyFrames = sequence->keyFrames.size();
        out.kept = sequence->outputKeyFrames().size();
    }
    switch (end) {
        case RecordingEnd::turnMeasured:
        case RecordingEnd::turnTimedOut:
            out.succeeded = true;
            break;
        case RecordingEnd::sourceEnded:
            // By hand, an ended source or a reached limit is the normal end; for a turn, either
            // means the turn never finished.
            out.succeeded = plan.byHand;
            if (!plan.byHand) out.failure = "the source ended before the turn was finished";
            break;
        case RecordingEnd::timeLimit:
            out.succeeded = plan.byHand;
            if (!plan.byHand)
                out.failure = "the turn did not finish within " + secondsText(plan.limitMs.value_or(0));
            break;
        case RecordingEnd::sourceFailed:
        case RecordingEnd::engineSilent:
            // failure_ was set where this end was detected: in record() or in handle().
            out.failure = failure_;
            break;
    }
    // Even a successful end fails when no output key frame remains, for example a by-hand
    // recording stopped before any key frame was added.
    if (out.succeeded && out.kept == 0) {
        out.succeeded = false;
        out.failure = "no pictures were recorded";
    }
    return out;
}

}  // namespace rotalux::cli
