#include "capture/turn_measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "capture/analysis_kernels.h"

namespace Vortiq {

namespace {

constexpr double kWeights[3] = {analysis::kRedWeight / 65536.0, analysis::kGreenWeight / 65536.0,
                                analysis::kBlueWeight / 65536.0};
constexpr double kSmallestGain = 0.8;
constexpr double kLargestGain = 1.25;
// The column sums' 16-bit lanes hold at most 256 rows.
constexpr int32_t kLargestBlock = 256;
constexpr double kNoStep = std::numeric_limits<double>::infinity();

}  // namespace

// ---- ViewGrid ----

int32_t ViewGrid::blockSizeFor(int32_t frameWidth) {
    return std::clamp((frameWidth + 80) / 160, 1, kLargestBlock);
}

void ViewGrid::build(const RgbImage& frame) {
    frameSize_ = frame.size();
    std::fill(std::begin(totals_), std::end(totals_), 0.0);
    if (frame.empty()) {
        means_.clear();
        blocks_ = 0;
        return;
    }
    const int32_t block = blockSizeFor(frame.width);
    const int32_t columns = (frame.width + block - 1) / block;
    const int32_t rows = (frame.height + block - 1) / block;
    blocks_ = columns * rows;
    means_.resize(static_cast<size_t>(blocks_) * 3);
    const size_t rowBytes = static_cast<size_t>(frame.width) * 3;
    columnSums_.resize(rowBytes);
    const analysis::KernelSet kernels = analysis::bestKernelSet();
    uint64_t totals[3] = {0, 0, 0};
    float* out = means_.data();
    for (int32_t by = 0; by < rows; ++by) {
        const int32_t y0 = by * block;
        const int32_t bandRows = std::min(block, frame.height - y0);
        std::fill(columnSums_.begin(), columnSums_.end(), 0u);
        analysis::addColumnSums(kernels, reinterpret_cast<const uint8_t*>(frame.row(y0)),
                                static_cast<ptrdiff_t>(frame.stride) * 3, bandRows, rowBytes, columnSums_.data());
        for (int32_t bx = 0; bx < columns; ++bx) {
            const int32_t x0 = bx * block;
            const int32_t blockColumns = std::min(block, frame.width - x0);
            uint64_t sums[3] = {0, 0, 0};
            const uint32_t* column = columnSums_.data() + static_cast<size_t>(x0) * 3;
            for (int32_t x = 0; x < blockColumns; ++x, column += 3) {
                sums[0] += column[0];
                sums[1] += column[1];
                sums[2] += column[2];
            }
            const float pixels = static_cast<float>(bandRows * blockColumns);
            for (int c = 0; c < 3; ++c) {
                totals[c] += sums[c];
                *out++ = static_cast<float>(sums[c]) / pixels;
            }
        }
    }
    for (int c = 0; c < 3; ++c) totals_[c] = static_cast<double>(totals[c]);
}

double ViewGrid::difference(const ViewGrid& a, const ViewGrid& b) {
    if (a.frameSize_ != b.frameSize_ || a.blocks_ != b.blocks_) return std::numeric_limits<double>::infinity();
    if (a.blocks_ == 0) return 0;
    float gains[3];
    for (int c = 0; c < 3; ++c) {
        // Identical levels give a gain of exactly 1, so a steady light compares as it is.
        const double gain = b.totals_[c] > 0 ? a.totals_[c] / b.totals_[c] : 1.0;
        gains[c] = static_cast<float>(std::clamp(gain, kSmallestGain, kLargestGain));
    }
    const float* p = a.means_.data();
    const float* q = b.means_.data();
    double sums[3] = {0, 0, 0};
    for (int32_t i = 0; i < a.blocks_; ++i, p += 3, q += 3) {
        sums[0] += std::fabs(p[0] - gains[0] * q[0]);
        sums[1] += std::fabs(p[1] - gains[1] * q[1]);
        sums[2] += std::fabs(p[2] - gains[2] * q[2]);
    }
    return (kWeights[0] * sums[0] + kWeights[1] * sums[1] + kWeights[2] * sums[2]) / a.blocks_;
}

// ---- TurnTiming ----

TurnTiming TurnTiming::of(int32_t period, int32_t tolerance1, int32_t tolerance2) {
    TurnTiming t;
    t.period = period;
    t.half = static_cast<int32_t>(period * 0.5);
    t.tenth = static_cast<int32_t>(period * 0.1);
    t.timeOut = static_cast<int32_t>(period * 1.25);
    t.tolerance1 = tolerance1;
    t.tolerance2 = tolerance2;
    return t;
}

// ---- TurnMeasurement ----

void TurnMeasurement::Reference::take(const ViewGrid& grid, int32_t elapsedMs, double stepBefore) {
    *this = Reference();
    view = grid;
    taken = true;
    takenAt = elapsedMs;
    frameToFrame = stepBefore;
}

void TurnMeasurement::Reference::learnThreshold(double step) {
    frameToFrame = std::min(frameToFrame, step);
    if (++stepsAfter < kStepsAfterReference) return;
    threshold = std::max(kReturnFactor * frameToFrame, kReturnFloor);
    thresholdKnown = true;
}

void TurnMeasurement::Reference::follow(const ViewGrid& grid, int32_t elapsedMs, int32_t windowStart) {
    const double d = ViewGrid::difference(grid, view);
    // Leaving, and ending a return, take a view clearly away from the reference (or away for
    // several frames running), so that noise around the threshold neither starts nor splits
    // a return.
    const bool away = d > threshold;
    framesAway = away ? framesAway + 1 : 0;
    if (d > kDepartureFactor * threshold || framesAway >= kFramesAway) {
        departed = true;
        if (inReturn) {
            inReturn = false;
            // A return wholly before the window (the turn is much shorter than the period
            // in force) makes any return inside it a repeat.
            if (compared)
                returnClosed = true;
            else
                earlierReturn = true;
        }
        return;
    }
    // Views next to the reference resemble it until the turn has carried them away.
    if (!departed || away) return;
    // A return begins only clearly below the threshold: on a fast turn the view approaches
    // the reference slowly from just above it, and noise there must not begin a return
    // that then ends before the view comes really back.
    if (!inReturn && d > kBeginFactor * threshold) return;
    inReturn = true;
    // Views of the first half are never candidates, as a symmetric object may resemble its
    // start half a turn on; only the first return inside the window counts.
    if (elapsedMs <= windowStart || returnClosed || earlierReturn) return;
    if (!compared || d < smallest) {
        smallest = d;
        smallestAt = elapsedMs - takenAt;
        compared = true;
    }
}

void TurnMeasurement::start(const TurnTiming& timing) {
    timing_ = timing;
    references_[0] = Reference();
    references_[1] = Reference();
    hasPrevious_ = false;
}

TurnMeasurement::Step TurnMeasurement::addFrame(const RgbImage& frame, int32_t elapsedMs) {
    std::swap(grid_, previous_);
    grid_.build(frame);
    const bool hadPrevious = std::exchange(hasPrevious_, true);
    // The live picture's frame-to-frame difference: its noise and one frame interval's motion.
    const double step = hadPrevious ? ViewGrid::difference(grid_, previous_) : kNoStep;
    Reference& first = references_[0];
    Reference& second = references_[1];
    if (!first.taken) {
        first.take(grid_, elapsedMs, step);
        return Step::turning;
    }
    for (Reference& r : references_)
        if (r.taken && !r.thresholdKnown) r.learnThreshold(step);
    if (!second.taken && elapsedMs > timing_.tenth) second.take(grid_, elapsedMs, step);
    // For turns shorter than about 33 s the decision point (a tenth and the tolerance past
    // the period) lies beyond the time-out; the caller decides on agreeing estimates then.
    if (elapsedMs >= timing_.timeOut) return Step::timedOut;
    for (Reference& r : references_)
        if (r.thresholdKnown) r.follow(grid_, elapsedMs, timing_.half);
    if (elapsedMs > timing_.period + timing_.tenth + timing_.tolerance2 && estimatesAgree()) return Step::decided;
    return Step::turning;
}

bool TurnMeasurement::estimatesAgree() const {
    // Two independent estimates of the period: back to the first view, and back to a view
    // taken a tenth of a period in. They must agree (and, loosely, match the old period).
    if (!references_[0].found() || !references_[1].found()) return false;
    const int32_t t1 = estimate1();
    const int32_t t2 = estimate2();
    const int32_t spread = std::abs(t1 - t2);
    if (spread < timing_.tolerance1) return true;
    return std::abs((t1 + t2) / 2 - timing_.period) < timing_.tolerance2 && spread < timing_.tolerance2;
}

int32_t TurnMeasurement::periodAfter(bool measured) const {
    const int32_t t1 = estimate1();
    const int32_t t2 = estimate2();
    if (measured) return static_cast<int32_t>((static_cast<double>(t2) + t1) * 0.5);
    // A timed-out turn keeps a period only when one estimate is close to the old one.
    const int32_t e1 = std::abs(t1 - timing_.period);
    const int32_t e2 = std::abs(t2 - timing_.period);
    if (e1 < e2 && e1 < timing_.tolerance2) return t1;
    if (e2 < e1 && e2 < timing_.tolerance2) return t2;
    return timing_.period;
}

}  // namespace Vortiq
