#pragma once
// The recorder's owner sink: the engine posts from its thread, the command-line thread waits
// for the next message. Each message carries the clock time of posting, so a recording on a
// simulated clock reports when things happened, not when they were read.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "core/message_sink.h"

namespace rotalux::cli {

struct StampedMessage {
    int32_t message = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t atMs = 0;  // clock time when posted
};

class BlockingMessageSink final : public MessageSink {
public:
    explicit BlockingMessageSink(Clock& clock) : clock_(clock) {}

    void post(int32_t message, intptr_t wParam = 0, intptr_t lParam = 0) override;
    bool isAlive() const override { return true; }

    // The oldest message, waiting up to timeout for one; nullopt when none came.
    std::optional<StampedMessage> waitNext(std::chrono::milliseconds timeout);

private:
    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<StampedMessage> queue_;
};

}  // namespace rotalux::cli
