/*
 * Compares frames through a byte difference map, which holds one weighted absolute difference per
 * pixel. The map is tested block by block: whether every block's mean stays below a threshold, the
 * total difference between two frames, and whether a large connected region of changed blocks
 * reaches in from the border. Per-pixel work goes to the kernels returned by bestKernelSet(). The
 * block-level region growing is done here by RegionFill over regionMean. A block size below 1 is
 * treated as 1 everywhere, and map() only has the frame's size once setFrameSize has been called.
 */
#include "capture/frame_analyser.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

#include "capture/analysis_kernels.h"

namespace Vortiq {

namespace {

// Keeps every block loop stepping forward: a configured size of 0 or -3 becomes 1.
int32_t atLeastOne(int32_t blockSize) { return std::max(blockSize, 1); }

// Coordinates beyond the map only shrink the clipped area, so clamping keeps the mean.
int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A block counts as changed when its mean, taken only over its pixels inside the map, reaches the
// threshold. A block wholly outside has mean 0, so it counts only when the threshold is 0 or
// below.
bool blockChanged(const ByteImage& map, int64_t x, int64_t y, int64_t s, double threshold) {
    return FrameAnalyser::regionMean(map, clampToInt32(x), clampToInt32(y), clampToInt32(x + s),
                                     clampToInt32(y + s)) >= threshold;
}

// Region fill of the hand test: depth first from one block origin, visiting the neighbours
// above, below, left and right in that order. The recursion is kept on an explicit stack
// (same visiting order) so a large hand threshold cannot exhaust the call stack.
class RegionFill {
public:
    // The map is held by reference and must outlive the fill. visited_ and stack_ are reused
    // across calls to exceedsLimit.
    RegionFill(const ByteImage& map, int64_t blockSize, double threshold, int32_t handThreshold)
        : map_(map), s_(blockSize), threshold_(threshold), limit_(handThreshold) {}

    // True when the region grown from the origin holds more than the hand threshold blocks.
    bool exceedsLimit(int64_t x, int64_t y) {
        // Each seed grows a fresh region, so blocks reached from an earlier seed are visited and
        // counted again.
        visited_.clear();
        stack_.clear();
        if (visit(x, y)) return true;
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            // Each frame tries directions 0 to 3 in turn. Popping it after the fourth is the
            // return of the recursive form.
            if (top.nextNeighbour == 4) {
                stack_.pop_back();
                continue;
            }
            // The counter is advanced before the visit, so the parent resumes at its next
            // direction once the child's frame is popped.
            const int direction = top.nextNeighbour++;
            // The coordinates are copied out of top before visit() pushes, since the push may
            // reallocate stack_ and leave top dangling.
            int64_t nx = top.x;
            int64_t ny = top.y;
            if (!neighbour(direction, nx, ny)) continue;
            if (visit(nx, ny)) return true;
        }
        return false;
    }

private:
    struct Frame {
        int64_t x;
        int64_t y;
        int nextNeighbour;
    };

    // Up and left need a non-negative origin; down and right a whole block inside the map.
    bool neighbour(int direction, int64_t& x, int64_t& y) const {
        switch (direction) {
        case 0:
            // Down and right need the whole next block inside the map. With height 100 and s 15,
            // the block at y 75 has no lower neighbour, since 75 + 30 > 100.
            if (y - s_ < 0) return false;
            y -= s_;
            break;
        case 1:
            if (y + 2 * s_ > map_.height) return false;
            y += s_;
            break;
        case 2:
            if (x - s_ < 0) return false;
            x -= s_;
            break;
        default:
            if (x + 2 * s_ > map_.width) return false;
            x += s_;
            break;
        }
        // A neighbour joins only if it is not yet in the region and its own block is changed.
        return !visited_.contains(key(x, y)) && blockChanged(map_, x, y, s_, threshold_);
    }

    // Adds the origin and opens its neighbours; true once the region is over the limit.
    bool visit(int64_t x, int64_t y) {
        visited_.insert(key(x, y));
        // With a hand threshold of 30, the 31st distinct block ends the fill with true. With a
        // threshold below 1, the seed alone is enough.
        if (static_cast<int64_t>(visited_.size()) > limit_) return true;
        stack_.push_back({x, y, 0});
        return false;
    }

    static uint64_t key(int64_t x, int64_t y) {
        // Packs x into the high 32 bits and y into the low 32. A negative seed x, as width - s
        // gives when the block is wider than the map, keeps its two's-complement bits.
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    }

    const ByteImage& map_;
    int64_t s_;
    double threshold_;
    int64_t limit_;
    std::unordered_set<uint64_t> visited_;
    std::vector<Frame> stack_;
};

}  // namespace

// Only the block size is clamped; the threshold is used as read.
FrameAnalyser::FrameAnalyser(rotalux::Settings& settings)
    : settings_(&settings),
      changedBlockThreshold_(settings.getInt("System", "ImageBlockChangedThreshold", 25)),
      blockSize_(atLeastOne(settings.getInt("System", "ImageBlockSize", 15))) {}

void FrameAnalyser::setFrameSize(int32_t width, int32_t height) {
    frameWidth_ = width;
    frameHeight_ = height;
    map_.resize(width, height);
}

bool FrameAnalyser::differenceMap(const RgbImage& current, const RgbImage& reference, ByteImage& out) {
    // The size check comes first, so mismatched frames leave out untouched. An empty frame still
    // gets out resized to empty and returns true.
    if (current.size() != reference.size()) return false;
    if (out.size() != current.size()) out.resize(current.width, current.height);
    if (current.empty()) return true;
    analysis::differenceMap(analysis::bestKernelSet(), current, reference, out);
    return true;
}

bool FrameAnalyser::isUnchanged(const ByteImage& map) const {
    return isUnchanged(map, blockSize_, changedBlockThreshold_);
}

bool FrameAnalyser::isUnchanged(const ByteImage& map, int32_t blockSize, double threshold) {
    return analysis::everyBlockBelow(analysis::bestKernelSet(), map, atLeastOne(blockSize), threshold);
}

bool FrameAnalyser::isUnchanged(const RgbImage& current, const RgbImage& reference, int32_t blockSize,
                                double threshold, ByteImage& scratch) {
    if (current.size() != reference.size()) return false;
    if (scratch.size() != current.size()) scratch.resize(current.width, current.height);
    // The kernel may stop at the first changed band, so scratch may hold only part of the map.
    return analysis::differenceMapEveryBlockBelow(analysis::bestKernelSet(), current, reference,
                                                  atLeastOne(blockSize), threshold, scratch);
}

long double FrameAnalyser::totalDifference(const RgbImage& a, const RgbImage& b) {
    // Infinity ranks frames of a different size as more different than any real pair.
    if (a.size() != b.size()) return std::numeric_limits<long double>::infinity();
    if (a.empty()) return 0;
    const analysis::ChannelSums sums = analysis::differenceSums(analysis::bestKernelSet(), a, b);
    // A 64-bit integer converts to long double exactly, and dividing by 2^16 is exact.
    return static_cast<long double>(analysis::weightedNumerator(sums)) / 65536.0L;
}

double FrameAnalyser::regionMean(const ByteImage& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t left = std::max(x0, 0);
    const int32_t top = std::max(y0, 0);
    const int32_t right = std::min(x1, map.width);
    const int32_t bottom = std::min(y1, map.height);
    // The rectangle is clipped to the map first. On a 100 x 80 map, (90, 70)-(110, 90) becomes
    // (90, 70)-(100, 80), and its 100 pixels are averaged.
    if (left >= right || top >= bottom) return 0;
    uint64_t sum = 0;
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = map.row(y);
        for (int32_t x = left; x < right; ++x) sum += row[x];
    }
    const uint64_t count = static_cast<uint64_t>(right - left) * static_cast<uint64_t>(bottom - top);
    return static_cast<double>(sum) / static_cast<double>(count);
}

bool FrameAnalyser::handDetected(const ByteImage& map, int32_t blockSize, double threshold,
                                 int32_t handThreshold) {
    // An empty map has no blocks, so nothing can reach in.
    if (map.empty()) return false;
    const int64_t s = atLeastOne(blockSize);
    const int64_t width = map.width;
    const int64_t height = map.height;
    RegionFill fill(map, s, threshold, handThreshold);
    // A seed starts a fill only when its own block is changed.
    auto seedLeadsToHand = [&](int64_t x, int64_t y) {
        return blockChanged(map, x, y, s, threshold) && fill.exceedsLimit(x, y);
    };
    // Seeds run down the left column, along the top row, down the right column at x = width - s
    // and along the bottom row at y = height - s. The first region over the limit ends the search.
    // With width 100 and s 15, the right seeds sit at x 85, off the 0, 15, …, 90 grid of the left
    // and top seeds.
    for (int64_t y = 0; y < height; y += s)
        if (seedLeadsToHand(0, y)) return true;
    for (int64_t x = 0; x < width; x += s)
        if (seedLeadsToHand(x, 0)) return true;
    for (int64_t y = 0; y < height; y += s)
        if (seedLeadsToHand(width - s, y)) return true;
    for (int64_t x = 0; x < width; x += s)
        if (seedLeadsToHand(x, height - s)) return true;
    return false;
}

}  // namespace Vortiq
