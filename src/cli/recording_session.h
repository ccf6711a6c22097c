#pragma once
// One recording with the capture engine, driven from a thread that waits for the engine's
// messages: the root sequence is created, the source attached and recording requested; the
// session then follows the turn (or the hand-recorded sequence) until the engine finishes
// it, the source ends or fails, or the time limit passes. After a measured turn the key
// frames captured at or after the measured period are marked deleted, as the main window
// does. The engine stays paused afterwards with the recorded model.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/system.h"
#include "cli/blocking_message_sink.h"
#include "cli/recording_events.h"

namespace rotalux::cli {

struct RecordingPlan {
    bool byHand = false;
    // Clock milliseconds after the request; none records until the engine or source ends it.
    std::optional<uint32_t> limitMs;
};

enum class RecordingEnd { turnMeasured, turnTimedOut, sourceEnded, sourceFailed, timeLimit, engineSilent };

struct RecordingResult {
    RecordingEnd end = RecordingEnd::engineSilent;
    bool succeeded = false;
    std::string failure;  // why, when not succeeded
    int32_t periodMs = 0;
    size_t keyFrames = 0;  // of the recorded sequence
    size_t kept = 0;       // not marked deleted
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
};

// Marks the root key frames captured at or after periodMs after the start of the turn as
// deleted and clears the mark on the others; returns how many are kept.
size_t markBeyondOneTurn(Vortiq::Sequence& root, int32_t periodMs);

// The text for a WM_VIDEO_SOURCE_FAILED outcome with the source's error record.
std::string sourceFailureText(intptr_t outcome, int32_t errorCode);

class RecordingSession {
public:
    RecordingSession(Settings& settings, Clock& clock, RecordingObserver& observer);
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // Records one sequence from source, which must stay alive until record() returns; the
    // engine lets go of it before returning.
    RecordingResult record(Vortiq::VideoSource& source, const RecordingPlan& plan);

    // The recorded model; the engine is paused after record().
    Vortiq::Animation& animation() { return engine_.animation(); }
    Vortiq::Sequence* recordedSequence() const { return engine_.currentSequence(); }

private:
    bool createSequence();
    // The end the message brings, if any, after reporting it.
    std::optional<RecordingEnd> handle(const StampedMessage& message);
    std::optional<RecordingEnd> finishTurn(const StampedMessage& message);
    void report(RecordingEvent event, uint32_t atMs);
    RecordingResult result(RecordingEnd end, const RecordingPlan& plan);

    Settings& settings_;
    Clock& clock_;
    RecordingObserver& observer_;
    BlockingMessageSink sink_;
    Vortiq::System engine_;
    uint32_t originMs_ = 0;
    int32_t periodMs_ = 0;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    size_t keyFramesAdded_ = 0;
    bool photoRecording_ = false;
    std::string failure_;
};

}  // namespace rotalux::cli
