#pragma once
// Frame timing of simulated and played-back sources: frame k is due at start + k x interval
// on the injected clock. Waiting for the next frame sleeps on that clock, so a real clock
// runs in real time and a manual clock jumps one interval per frame; a caller that falls
// behind skips the frames it missed, as a live device would drop them.

#include <cmath>
#include <cstdint>

#include "core/clock.h"

namespace Vortiq {

class FramePacer {
public:
    FramePacer(rotalux::Clock& clock, double intervalMs) : clock_(clock), intervalMs_(intervalMs > 0 ? intervalMs : 1) {}

    void setIntervalMs(double intervalMs) { intervalMs_ = intervalMs > 0 ? intervalMs : 1; }
    void start() {
        startMs_ = clock_.nowMs();
        lastIndex_ = -1;
    }
    uint32_t startMs() const { return startMs_; }
    double intervalMs() const { return intervalMs_; }

    // Milliseconds after start at which frame k is due.
    uint32_t frameOffsetMs(int64_t index) const {
        return static_cast<uint32_t>(std::llround(static_cast<double>(index) * intervalMs_));
    }

    // Sleeps until the next frame is due and returns its index; never repeats an index.
    int64_t waitForNextFrame() {
        uint32_t elapsed = clock_.nowMs() - startMs_;
        int64_t index = indexAt(elapsed);
        if (index <= lastIndex_) {
            index = lastIndex_ + 1;
            uint32_t due = frameOffsetMs(index);
            if (due > elapsed) clock_.sleepMs(due - elapsed);
        }
        lastIndex_ = index;
        return index;
    }

private:
    // The last frame due at or before elapsed.
    int64_t indexAt(uint32_t elapsed) const {
        auto index = static_cast<int64_t>(std::floor(elapsed / intervalMs_));
        while (frameOffsetMs(index + 1) <= elapsed) ++index;
        while (index > 0 && frameOffsetMs(index) > elapsed) --index;
        return index;
    }

    rotalux::Clock& clock_;
    double intervalMs_;
    uint32_t startMs_ = 0;
    int64_t lastIndex_ = -1;
};

}  // namespace Vortiq
