/*
 * Queues each posted message with the clock time read before locking, then wakes one waiting
 * thread; waitNext hands messages back oldest first and gives nullopt when the timeout ends with
 * the queue still empty.
 */
#include "cli/blocking_message_sink.h"

namespace rotalux::cli {

void BlockingMessageSink::post(int32_t message, intptr_t wParam, intptr_t lParam) {
    const uint32_t now = clock_.nowMs();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({message, wParam, lParam, now});
    }
    arrived_.notify_one();
}

std::optional<StampedMessage> BlockingMessageSink::waitNext(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return std::nullopt;
    StampedMessage next = queue_.front();
    queue_.pop_front();
    return next;
}

}  // namespace rotalux::cli
