#pragma once
// Monotonic milliseconds and sleeping, injectable so that a recorded turn of two minutes
// can be replayed in milliseconds by tests and by file playback.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace rotalux {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary fixed start; never decreases.
    virtual uint32_t nowMs() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
};

class RealClock final : public Clock {
public:
    uint32_t nowMs() override;
    void sleepMs(uint32_t ms) override;
    // The process-wide real clock, for callers that are given no clock.
    static RealClock& shared();
};

// Time moves only when told to; sleeping advances it at once instead of waiting.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t startMs = 0) : now_(startMs) {}
    uint32_t nowMs() override;
    void sleepMs(uint32_t ms) override { advance(ms); }
    void advance(uint32_t ms);
    void set(uint32_t ms);

private:
    std::mutex mutex_;
    uint32_t now_;
};

}  // namespace rotalux
