/*
 * Provides two clocks behind one interface: the real clock reads the steady clock and truly
 * sleeps, while the manual clock's time changes only through advance, set or sleepMs, each guarded
 * by its mutex.
 */
#include "core/clock.h"

#include <thread>

namespace rotalux {

uint32_t RealClock::nowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

RealClock& RealClock::shared() {
    // Created on first use; the language runs this initialisation once, even when several threads
    // call it at the same time.
    static RealClock clock;
    return clock;
}

uint32_t ManualClock::nowMs() {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::advance(uint32_t ms) {
    std::lock_guard lock(mutex_);
    now_ += ms;
}

void ManualClock::set(uint32_t ms) {
    std::lock_guard lock(mutex_);
    now_ = ms;
}

}  // namespace rotalux
