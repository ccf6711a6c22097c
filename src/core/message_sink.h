#pragma once
// Where sources and the engine post their events: a window on the desktop (through a Qt
// adapter), the command-line recorder, or a test that records them.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace rotalux {

// Message numbers as posted between sources, engine and windows (user base 1024).
enum Message : int32_t {
    WM_NEW_PREVIEW_FRAME = 1025,
    WM_RECORDING_STARTED = 1027,
    WM_KEYFRAME_ADDED = 1028,
    WM_SEQUENCE_CREATED = 1029,
    WM_TURN_FINISHED = 1030,
    WM_VIDEO_SOURCE_FAILED = 1031,
    WM_VIDEO_SOURCE_ATTACHED = 1032,
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Posts without waiting; safe from any thread.
    virtual void post(int32_t message, intptr_t wParam = 0, intptr_t lParam = 0) = 0;
    // False once the receiver is gone; posting to a dead sink is skipped by callers.
    virtual bool isAlive() const = 0;
};

struct PostedMessage {
    int32_t message;
    intptr_t wParam;
    intptr_t lParam;
};

// Keeps every posted message; for tests and for front ends that poll.
class RecordingMessageSink : public MessageSink {
public:
    void post(int32_t message, intptr_t wParam = 0, intptr_t lParam = 0) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam});
    }
    bool isAlive() const override { return alive_; }
    void setAlive(bool alive) { alive_ = alive; }
    std::vector<PostedMessage> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<PostedMessage> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }
    size_t count(int32_t message) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& m : messages_) n += m.message == message;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<PostedMessage> messages_;
    bool alive_ = true;
};

}  // namespace rotalux
