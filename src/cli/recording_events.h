#pragma once
// What a recording reports while it runs: the engine's messages as values with the
// recording clock's time, and the recorder's own end by its time limit.

#include <cstddef>
#include <cstdint>
#include <string>

namespace rotalux::cli {

enum class EventKind {
    sourceAttached,
    sequenceCreated,
    recordingStarted,
    keyFrameAdded,
    turnFinished,
    sourceFailed,
    sourceEnded,
    timeLimit,
};

struct RecordingEvent {
    EventKind kind = EventKind::recordingStarted;
    uint32_t tMs = 0;            // clock time since recording was requested
    int32_t index = 0;           // keyFrameAdded: position in its sequence; sequenceCreated
    int32_t elapsedMs = 0;       // keyFrameAdded: time since the start of the turn
    int32_t width = 0;           // sourceAttached
    int32_t height = 0;
    bool timedOut = false;       // turnFinished
    int32_t periodMs = 0;
    size_t keyFrames = 0;        // turnFinished: root key frames recorded
    size_t kept = 0;             // turnFinished: those within one turn
    std::string error;           // sourceFailed
    int32_t errorCode = 0;
};

// The phase shown by a progress display.
enum class RecordingPhase { waitingForTurntable, turning, byHand };

class RecordingObserver {
public:
    virtual ~RecordingObserver() = default;
    virtual void onEvent(const RecordingEvent& event) = 0;
    // Called often while nothing else happens; implementations decide how often to show it.
    virtual void onProgress(uint32_t /*tMs*/, RecordingPhase /*phase*/, size_t /*keyFrames*/) {}
};

}  // namespace rotalux::cli
