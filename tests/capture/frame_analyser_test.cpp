/*
 * Checks the frame analyser and every version of its analysis kernels against plain reference
 * implementations written at the top of the file: the weighted difference map, its exact channel
 * sums, the block test, the band-by-band block test, the region mean and the hand test. The kernel
 * tests run once per kernel set and skip any set the processor cannot run. Padded copies give
 * images whose rows are longer than their width, so each kernel's stride handling is compared with
 * the tight layout. Maps and frames come from fixed seeds, so a failing case repeats with the same
 * pixels.
 */
#include "capture/frame_analyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture/analysis_kernels.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using analysis::KernelSet;
using rotalux::ImagePoint;
using rotalux::ImageSize;
using rotalux::Rgb8;
using rotalux::test::addNoise;
using rotalux::test::fillRect;
using rotalux::test::makeByteImage;
using rotalux::test::makeImage;
using rotalux::test::sameImage;

// ---- Reference implementations: the real-valued formulas and the block walks, written plainly.
// Every weight is k / 65536, so these doubles are exact and truncate like the integer forms.

constexpr double kRed = 0.2989959716796875;
constexpr double kGreen = 0.587005615234375;
constexpr double kBlue = 0.1139984130859375;

// The three weights add up to exactly one (19595 + 38470 + 7471 = 65536
// sixty-five-thousand-five-hundred-thirty-sixths), so the result is at most 255 when every channel
// differs by 255.
long double pixelDifference(Rgb8 a, Rgb8 b) {
    return std::abs(a.green - b.green) * kGreen + std::abs(a.red - b.red) * kRed +
           std::abs(a.blue - b.blue) * kBlue;
}

// The cast truncates each pixel's weighted difference toward zero, and the kernels must truncate
// the same way. The map is built at the current frame's size, so both frames must have that size.
ByteImage referenceMap(const RgbImage& current, const RgbImage& reference) {
    ByteImage map = makeByteImage(current.width, current.height, 0);
    for (int32_t y = 0; y < current.height; ++y)
        for (int32_t x = 0; x < current.width; ++x)
            map.at(x, y) = static_cast<uint8_t>(pixelDifference(current.at(x, y), reference.at(x, y)));
    return map;
}

// The sum keeps the fractions; the kernels' totals are compared with it by exact equality, which
// relies on every term being a multiple of 1/65536.
long double referenceTotal(const RgbImage& a, const RgbImage& b) {
    long double total = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) total += pixelDifference(a.at(x, y), b.at(x, y));
    return total;
}

// Only pixels inside the map are counted, so an edge block is divided by its clipped size. For
// example, the right column of a 640-wide map with 15-pixel blocks averages 10 x 15 = 150 pixels.
// Callers only pass origins inside the map, so the count is never zero.
double referenceBlockMean(const ByteImage& map, int32_t x0, int32_t y0, int32_t s) {
    uint64_t sum = 0;
    uint64_t count = 0;
    for (int32_t x = x0; x < x0 + s; ++x)
        for (int32_t y = y0; y < y0 + s; ++y)
            if (x < map.width && y < map.height) {
                sum += map.at(x, y);
                ++count;
            }
    return static_cast<double>(sum) / static_cast<double>(count);
}

// A mean equal to t already counts as changed. That is why the kernel tests expect "changed" with
// the threshold set exactly at the largest block mean.
bool referenceIsUnchanged(const ByteImage& map, int32_t s, double t) {
    for (int32_t x0 = 0; x0 < map.width; x0 += s)
        for (int32_t y0 = 0; y0 < map.height; y0 += s)
            if (referenceBlockMean(map, x0, y0, s) >= t) return false;
    return true;
}

// Block means are never negative, so starting at 0 is harmless, and an empty map gives 0.
double largestBlockMean(const ByteImage& map, int32_t s) {
    double largest = 0;
    for (int32_t x0 = 0; x0 < map.width; x0 += s)
        for (int32_t y0 = 0; y0 < map.height; y0 += s) largest = std::max(largest, referenceBlockMean(map, x0, y0, s));
    return largest;
}

// The hand test's recursive fill, literally; only used with small hand thresholds.
struct ReferenceHand {
    // Held by reference, so the map must outlive the struct; the tests build it inside a single
    // expression.
    const ByteImage& map;
    int32_t s;
    double t;
    int32_t h;
    // Block origins reached by the current fill. It is cleared for each seed, so seeds are judged
    // independently.
    std::set<std::pair<int32_t, int32_t>> visited;

    // The rectangle runs from (x0, y0) up to but not including (x1, y1) and is clipped to the map,
    // as the region-mean cases below show.
    bool changed(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        return FrameAnalyser::regionMean(map, x0, y0, x1, y1) >= t;
    }
    // Strictly more than h blocks are needed, so with h = 30 a run of 31 connected blocks is the
    // smallest that counts.
    bool full() const { return static_cast<int64_t>(visited.size()) > h; }
    // Depth-first order is up, down, left, right, and the walk returns as soon as the set is full.
    // Up and left only need a nonnegative origin. Down and right need the whole neighbour block
    // inside the map, so on a 640-wide map with s = 15 the step from x = 615 to 630 is refused
    // (630 + 15 = 645 > 640).
    void fill(int32_t x, int32_t y) {
        visited.insert({x, y});
        if (full()) return;
        if (y - s >= 0 && !visited.count({x, y - s}) && changed(x, y - s, x + s, y)) {
            fill(x, y - s);
            if (full()) return;
        }
        if (y + 2 * s <= map.height && !visited.count({x, y + s}) && changed(x, y + s, x + s, y + 2 * s)) {
            fill(x, y + s);
            if (full()) return;
        }
        if (x - s >= 0 && !visited.count({x - s, y}) && changed(x - s, y, x, y + s)) {
            fill(x - s, y);
            if (full()) return;
        }
        if (x + 2 * s <= map.width && !visited.count({x + s, y}) && changed(x + s, y, x + 2 * s, y + s))
            fill(x + s, y);
    }
    // A seed whose own block is unchanged starts no fill.
    bool fromSeed(int32_t x, int32_t y) {
        if (!changed(x, y, x + s, y + s)) return false;
        visited.clear();
        fill(x, y);
        return full();
    }
    // The seeds run down the left column, along the top row, down the column at width - s and
    // along the row at height - s. On a 640 x 480 map with s = 15 the right seeds sit at x = 625,
    // off the left grid, while the bottom seeds sit at y = 465, on the grid. When the map is
    // smaller than one block, width - s is negative and the clipped block is still tested.
    bool detected() {
        for (int32_t y = 0; y < map.height; y += s)
            if (fromSeed(0, y)) return true;
        for (int32_t x = 0; x < map.width; x += s)
            if (fromSeed(x, 0)) return true;
        for (int32_t y = 0; y < map.height; y += s)
            if (fromSeed(map.width - s, y)) return true;
        for (int32_t x = 0; x < map.width; x += s)
            if (fromSeed(x, map.height - s)) return true;
        return false;
    }
};

// ---- Frames

RgbImage randomFrame(int32_t width, int32_t height, uint64_t seed) {
    RgbImage image = makeImage(width, height, {128, 128, 128});
    addNoise(image, seed, 128);
    return image;
}

// The same pixels in an image whose rows are longer than its width, for the row-by-row path.
template <typename P>
rotalux::FrameImage<P> padded(const rotalux::FrameImage<P>& image, int32_t padding) {
    // With padding 0 this makes a plain copy with its own pixels; padding columns are filled with
    // value-initialised pixels.
    rotalux::FrameImage<P> wide(image.width + padding, image.height);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < wide.width; ++x) wide.at(x, y) = x < image.width ? image.at(x, y) : P{};
    wide.width = image.width;  // the stride keeps the padding
    return wide;
}

// A byte map whose pixel values are a uniform random 0..maxValue.
ByteImage randomMap(int32_t width, int32_t height, int maxValue, uint64_t seed) {
    // The 64-bit Mersenne twister with a fixed seed gives the same map on every run and platform.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> value(0, maxValue);
    ByteImage map = makeByteImage(width, height, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) map.at(x, y) = static_cast<uint8_t>(value(random));
    return map;
}

// The rectangle is clipped to the map, so negative origins or sizes running past an edge are
// allowed, and a rectangle wholly outside writes nothing.
void fillMap(ByteImage& map, ImagePoint origin, ImageSize size, uint8_t value) {
    for (int32_t y = std::max(origin.y, 0); y < std::min(origin.y + size.height, map.height); ++y)
        for (int32_t x = std::max(origin.x, 0); x < std::min(origin.x + size.width, map.width); ++x)
            map.at(x, y) = value;
}

// ---- Every kernel version against the references, on awkward sizes.

}  // namespace
namespace analysis {
// Googletest finds PrintTo by argument-dependent lookup in the parameter's own namespace and uses
// it to print the kernel set in failure messages, which is why namespace analysis is reopened
// here.
void PrintTo(KernelSet set, std::ostream* os) { *os << kernelSetName(set); }
}  // namespace analysis
namespace {

class AnalysisKernels : public ::testing::TestWithParam<KernelSet> {
protected:
    // A skip in SetUp skips the test body, so an unsupported version reports as skipped rather
    // than failed.
    void SetUp() override {
        if (!analysis::isSupported(GetParam()))
            GTEST_SKIP() << analysis::kernelSetName(GetParam()) << " is not supported here";
    }
};

// The widths 1, 17, 31 and 641 are odd, so they leave a tail after any even-sized group of pixels;
// 1920 x 1080 is the largest frame size used.
const ImageSize kAwkwardSizes[] = {{1, 1}, {17, 3}, {31, 2}, {641, 479}, {1920, 1080}};

TEST_P(AnalysisKernels, DifferenceMapAndSumsMatchTheRealValuedFormula) {
    uint64_t seed = 1;
    for (ImageSize size : kAwkwardSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const RgbImage current = randomFrame(size.width, size.height, seed++);
        const RgbImage reference = randomFrame(size.width, size.height, seed++);
        const ByteImage expected = referenceMap(current, reference);

        ByteImage map(size.width, size.height);
        analysis::differenceMap(GetParam(), current, reference, map);
        EXPECT_TRUE(sameImage(expected, map));
        // The numerator divided by 65536 must equal the reference total exactly, not only nearly.
        const long double total =
            static_cast<long double>(analysis::weightedNumerator(analysis::differenceSums(GetParam(), current, reference))) /
            65536;
        EXPECT_EQ(total, referenceTotal(current, reference));

        // The current frame, the reference frame and the map get paddings of 5, 7 and 13, so all
        // three strides differ from each other and from the width.
        ByteImage paddedMap = padded(makeByteImage(size.width, size.height, 0), 13);
        analysis::differenceMap(GetParam(), padded(current, 5), padded(reference, 7), paddedMap);
        EXPECT_TRUE(sameImage(expected, paddedMap));
        // Only the current frame is padded here, and the scalar version's sums on tight images
        // serve as the truth.
        const auto paddedSums = analysis::differenceSums(GetParam(), padded(current, 3), reference);
        EXPECT_EQ(analysis::weightedNumerator(paddedSums),
                  analysis::weightedNumerator(analysis::differenceSums(KernelSet::Scalar, current, reference)));
    }
}

TEST_P(AnalysisKernels, LargestDifferencesDoNotOverflowTheLanes) {
    // 255 in every channel of every pixel is the largest numerator and the largest lane sum.
    const RgbImage white = makeImage(1920, 1080, {255, 255, 255});
    const RgbImage black = makeImage(1920, 1080, {0, 0, 0});
    ByteImage map(1920, 1080);
    analysis::differenceMap(GetParam(), white, black, map);
    EXPECT_TRUE(sameImage(makeByteImage(1920, 1080, 255), map));
    // The frames are passed in the opposite order from the map, so the sums are checked to be of
    // absolute differences. Each channel sums to 1920 x 1080 x 255 = 528,768,000.
    const analysis::ChannelSums sums = analysis::differenceSums(GetParam(), black, white);
    EXPECT_EQ(sums.red, 1920ull * 1080 * 255);
    EXPECT_EQ(sums.green, 1920ull * 1080 * 255);
    EXPECT_EQ(sums.blue, 1920ull * 1080 * 255);
}

// The threshold is put exactly at the largest block mean (changed) and just above it
// (unchanged), so a single miscounted pixel or block anywhere flips the answer.
TEST_P(AnalysisKernels, BlockTestIsExactAtTheLargestBlockMean) {
    struct Case {
        ImageSize size;
        int32_t blockSize;
    };
    // The sizes include block size 1, where each pixel is its own block, and blocks taller than
    // the map. They also include last columns narrower than the block: 5000 - 4500 = 500 pixels
    // and 4200 - 4097 = 103 pixels.
    const Case cases[] = {{{1, 1}, 15},    {{17, 3}, 15},   {{641, 479}, 15}, {{641, 479}, 1},
                          {{641, 479}, 16}, {{641, 479}, 33}, {{1920, 1080}, 15}, {{700, 600}, 300},
                          {{5000, 20}, 4500}, {{4200, 30}, 4097}};
    uint64_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " block " +
                     std::to_string(c.blockSize));
        // Each case runs on a tight map with values 0 to 40 and on a padded map with values 0 to
        // 255.
        for (const ByteImage& map : {randomMap(c.size.width, c.size.height, 40, seed++),
                                     padded(randomMap(c.size.width, c.size.height, 255, seed++), 9)}) {
            const double largest = largestBlockMean(map, c.blockSize);
            EXPECT_FALSE(analysis::everyBlockBelow(GetParam(), map, c.blockSize, largest));
            // nextafter gives the smallest double above the largest mean, so no real block mean
            // can lie between the two thresholds.
            const double above = std::nextafter(largest, std::numeric_limits<double>::infinity());
            EXPECT_TRUE(analysis::everyBlockBelow(GetParam(), map, c.blockSize, above));
        }
    }
}

// The band-by-band test that stops at the first changed block must answer exactly as the
// whole map and its block test do, with the threshold on the largest block mean and just
// above it; the changed block may lie in any band, the last and narrower ones included.
TEST_P(AnalysisKernels, BandByBandTestAnswersLikeTheWholeMap) {
    struct Case {
        ImageSize size;
        int32_t blockSize;
    };
    const Case cases[] = {{{1, 1}, 15},     {{17, 3}, 15},    {{641, 479}, 15}, {{641, 479}, 1},
                          {{641, 479}, 33}, {{1920, 1080}, 15}, {{700, 600}, 300}, {{4200, 30}, 4097}};
    uint64_t seed = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " block " +
                     std::to_string(c.blockSize));
        // Only the current frame carries noise and only the reference is padded, so the difference
        // comes from the noise alone and the two inputs have different strides.
        RgbImage current = makeImage(c.size.width, c.size.height, {128, 128, 128});
        addNoise(current, seed++, 20);
        const RgbImage reference = padded(makeImage(c.size.width, c.size.height, {128, 128, 128}), 5);
        ByteImage whole(c.size.width, c.size.height);
        // The whole map made by the scalar version is the truth for both the answer and the
        // scratch contents.
        analysis::differenceMap(KernelSet::Scalar, current, reference, whole);
        const double largest = largestBlockMean(whole, c.blockSize);
        const double above = std::nextafter(largest, std::numeric_limits<double>::infinity());
        ByteImage scratch(c.size.width, c.size.height);
        EXPECT_FALSE(analysis::differenceMapEveryBlockBelow(GetParam(), current, reference, c.blockSize, largest,
                                                            scratch));
        EXPECT_TRUE(analysis::differenceMapEveryBlockBelow(GetParam(), current, reference, c.blockSize, above,
                                                           scratch));
        EXPECT_TRUE(sameImage(whole, scratch));  // an unchanged answer has made the whole map
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, AnalysisKernels,
                         ::testing::Values(KernelSet::Scalar, KernelSet::Sse41, KernelSet::Avx2),
                         [](const auto& info) { return std::string(analysis::kernelSetName(info.param)); });

// ---- The public operations

TEST(FrameAnalyserDifference, IdenticalFramesGiveZeroEverywhere) {
    const RgbImage frame = randomFrame(641, 479, 7);
    // A padding of 0 gives an identical second frame with separate pixels.
    const RgbImage copy = padded(frame, 0);
    ByteImage map(641, 479);
    ASSERT_TRUE(FrameAnalyser::differenceMap(frame, copy, map));
    EXPECT_TRUE(sameImage(makeByteImage(641, 479, 0), map));
    EXPECT_TRUE(FrameAnalyser::isUnchanged(map, 15, 25));
    EXPECT_EQ(FrameAnalyser::totalDifference(frame, copy), 0);
}

TEST(FrameAnalyserDifference, WhiteAgainstBlackIs255Everywhere) {
    const RgbImage white = makeImage(640, 480, {255, 255, 255});
    const RgbImage black = makeImage(640, 480, {0, 0, 0});
    ByteImage map(640, 480);
    ASSERT_TRUE(FrameAnalyser::differenceMap(white, black, map));
    EXPECT_TRUE(sameImage(makeByteImage(640, 480, 255), map));
    // 640 x 480 x 255 = 78,336,000, since each pixel's weights add up to one.
    EXPECT_EQ(FrameAnalyser::totalDifference(white, black), 640.0L * 480 * 255);
}

TEST(FrameAnalyserDifference, TotalKeepsTheFractions) {
    // One pixel differing by 1 in red only: 19595 / 65536, not truncated to 0.
    RgbImage a = makeImage(3, 2, {10, 10, 10});
    RgbImage b = makeImage(3, 2, {10, 10, 10});
    b.at(2, 1) = {11, 10, 10};
    EXPECT_EQ(FrameAnalyser::totalDifference(a, b), 0.2989959716796875L);
    // Rgb8 lists red, green and blue, so this pixel differs by 1 in green and 2 in blue. Added to
    // the earlier red difference, the total is 73007 / 65536.
    b.at(0, 0) = {10, 9, 12};
    EXPECT_EQ(FrameAnalyser::totalDifference(a, b), (19595.0L + 38470 + 2 * 7471) / 65536);
}

TEST(FrameAnalyserDifference, MismatchedSizesAreRefusedNotOverrun) {
    const RgbImage large = randomFrame(64, 48, 1);
    const RgbImage small = randomFrame(32, 24, 2);
    ByteImage map = makeByteImage(64, 48, 7);
    // A refused pair leaves the map as it was (every byte still 7), and the total is infinity
    // rather than a partial sum.
    EXPECT_FALSE(FrameAnalyser::differenceMap(large, small, map));
    EXPECT_TRUE(sameImage(makeByteImage(64, 48, 7), map));
    EXPECT_EQ(FrameAnalyser::totalDifference(large, small), std::numeric_limits<long double>::infinity());

    // A map of the wrong size is resized rather than written past its end.
    ByteImage smallMap = makeByteImage(8, 8, 0);
    EXPECT_TRUE(FrameAnalyser::differenceMap(large, large, smallMap));
    EXPECT_TRUE(sameImage(makeByteImage(64, 48, 0), smallMap));
}

// A 640 x 480 frame pair whose weighted difference is `delta` inside one rectangle.
ByteImage mapWithChange(ImagePoint origin, ImageSize size, uint8_t delta) {
    const RgbImage reference = makeImage(640, 480, {100, 100, 100});
    RgbImage current = makeImage(640, 480, {100, 100, 100});
    // A grey change of delta in every channel gives a weighted difference of exactly delta, since
    // the weights add up to one.
    const uint8_t level = static_cast<uint8_t>(100 + delta);
    fillRect(current, origin, size, {level, level, level});
    ByteImage map(640, 480);
    EXPECT_TRUE(FrameAnalyser::differenceMap(current, reference, map));
    return map;
}

TEST(FrameAnalyserBlocks, OneChangedBlockIsEnough) {
    struct Case {
        const char* name;
        ImagePoint origin;
        ImageSize size;
        uint8_t delta;
        bool unchanged;
    };
    // The threshold is 25 with 15-pixel blocks. A change offset by 7 pixels covers at most 8 x 8
    // pixels of each of four blocks, a mean of 64 x 25 / 225, about 7.1. The right column is 640 -
    // 42 x 15 = 10 pixels wide. The bottom row is full, since 480 = 32 x 15, and one missing row
    // leaves 14 x 15 x 25 / 225, about 23.3.
    const Case cases[] = {
        {"aligned block at the threshold", {150, 300}, {15, 15}, 25, false},
        {"aligned block just below", {150, 300}, {15, 15}, 24, true},
        {"same change straddling four blocks", {157, 307}, {15, 15}, 25, true},
        {"right column of blocks is 10 wide", {630, 0}, {10, 15}, 25, false},
        {"narrow column counted as 15 wide would pass", {630, 0}, {10, 15}, 17, true},
        {"bottom row is full height", {0, 465}, {15, 15}, 25, false},
        {"bottom row with one row missing", {0, 465}, {15, 14}, 25, true},
        {"bottom-right corner block", {630, 465}, {10, 15}, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteImage map = mapWithChange(c.origin, c.size, c.delta);
        EXPECT_EQ(FrameAnalyser::isUnchanged(map, 15, 25), c.unchanged);
        EXPECT_EQ(referenceIsUnchanged(map, 15, 25), c.unchanged);
    }
}

TEST(FrameAnalyserBlocks, FramesOfDifferentSizesAreNotUnchanged) {
    ByteImage scratch;
    const RgbImage frame = makeImage(20, 10, {1, 2, 3});
    // The padded frame has the same pixels, so only a true size mismatch counts as changed, and
    // two empty frames count as unchanged.
    EXPECT_FALSE(FrameAnalyser::isUnchanged(frame, makeImage(20, 11, {1, 2, 3}), 15, 25, scratch));
    EXPECT_TRUE(FrameAnalyser::isUnchanged(frame, padded(frame, 3), 15, 25, scratch));
    EXPECT_TRUE(FrameAnalyser::isUnchanged(RgbImage{}, RgbImage{}, 15, 25, scratch));
}

TEST(FrameAnalyserBlocks, BlockSizeBelowOneCountsAsOne) {
    ByteImage map = makeByteImage(20, 10, 0);
    EXPECT_TRUE(FrameAnalyser::isUnchanged(map, 0, 25));
    // With the block size taken as 1, this single pixel is a whole block with mean 25, which
    // reaches the threshold.
    map.at(19, 9) = 25;
    EXPECT_FALSE(FrameAnalyser::isUnchanged(map, -3, 25));
    EXPECT_TRUE(FrameAnalyser::isUnchanged(ByteImage{}, 15, 25));
}

TEST(FrameAnalyserRegionMean, CountsOnlyPixelsInsideTheMap) {
    ByteImage map = makeByteImage(640, 480, 0);
    fillMap(map, {630, 0}, {10, 15}, 30);
    fillMap(map, {0, 0}, {5, 5}, 90);
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1;
        double mean;
    };
    // The rectangle from -5 to 10 holds 10 x 10 = 100 pixels inside the map, 25 of them at 90.
    // Empty, reversed and outside rectangles give 0 rather than dividing by zero.
    const Case cases[] = {
        {"block clipped at the right edge", 630, 0, 645, 15, 30},
        {"block partly above and left", -5, -5, 10, 10, 90.0 * 25 / 100},
        {"empty rectangle", 20, 20, 20, 40, 0},
        {"wholly outside", 700, 0, 715, 15, 0},
        {"reversed rectangle", 15, 15, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(FrameAnalyser::regionMean(map, c.x0, c.y0, c.x1, c.y1), c.mean);
    }
    EXPECT_EQ(FrameAnalyser::regionMean(ByteImage{}, 0, 0, 15, 15), 0);
}

// ---- Hand test

// Rectangles of whole 15 x 15 blocks: origin in pixels, size in blocks.
struct Blocks {
    ImagePoint origin;
    int32_t columns;
    int32_t rows;
};

ByteImage mapWithBlocks(std::initializer_list<Blocks> areas, uint8_t value) {
    ByteImage map = makeByteImage(640, 480, 0);
    for (const Blocks& area : areas) fillMap(map, area.origin, {15 * area.columns, 15 * area.rows}, value);
    return map;
}

TEST(FrameAnalyserHand, NeedsMoreThanTheThresholdOfConnectedBlocksAtTheBorder) {
    struct Case {
        const char* name;
        ByteImage map;
        bool hand;
    };
    // With h = 30, 31 blocks are needed. The bent region has 20 blocks down from the top plus 11
    // along its bottom row. The two runs are separated by the gap from x = 300 to 315. The shifted
    // runs line up with the right-edge grid: 175 = 625 - 30 x 15 and 190 = 625 - 29 x 15.
    const Case cases[] = {
        {"31 blocks from the left edge", mapWithBlocks({{{0, 150}, 31, 1}}, 40), true},
        {"30 blocks from the left edge", mapWithBlocks({{{0, 150}, 30, 1}}, 40), false},
        {"100 blocks in the middle", mapWithBlocks({{{150, 150}, 10, 10}}, 40), false},
        {"100 blocks touching the left edge", mapWithBlocks({{{0, 150}, 10, 10}}, 40), true},
        {"bent region from the top edge", mapWithBlocks({{{300, 0}, 1, 20}, {{315, 285}, 11, 1}}, 40), true},
        {"31 blocks up from the bottom edge", mapWithBlocks({{{300, 15}, 1, 31}}, 40), true},
        {"blocks below the changed threshold", mapWithBlocks({{{0, 150}, 40, 1}}, 24), false},
        {"two runs that do not touch", mapWithBlocks({{{0, 150}, 20, 1}, {{315, 150}, 20, 1}}, 40), false},
        // The right-edge seeds sit at x = 625, on a grid shifted by 10 against the left seeds.
        {"31 shifted blocks from the right edge", mapWithBlocks({{{175, 150}, 31, 1}}, 100), true},
        {"30 shifted blocks from the right edge", mapWithBlocks({{{190, 150}, 30, 1}}, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The analyser and the recursive reference must both agree with the expected answer.
        EXPECT_EQ(FrameAnalyser::handDetected(c.map, 15, 25, 30), c.hand);
        EXPECT_EQ((ReferenceHand{c.map, 15, 25, 30, {}}.detected()), c.hand);
    }
}

TEST(FrameAnalyserHand, AgreesWithTheRecursiveFillOnRandomMaps) {
    std::mt19937_64 random(42);
    for (int round = 0; round < 300; ++round) {
        // Maps up to 120 x 90 with blocks up to 25 pixels often make the block larger than the
        // map. Values from 0 to 50 sit around the threshold of 25, and limits from 0 to 40 test
        // the count at small sizes.
        const int32_t width = std::uniform_int_distribution<int32_t>(1, 120)(random);
        const int32_t height = std::uniform_int_distribution<int32_t>(1, 90)(random);
        const int32_t s = std::uniform_int_distribution<int32_t>(1, 25)(random);
        const int32_t h = std::uniform_int_distribution<int32_t>(0, 40)(random);
        const ByteImage map = randomMap(width, height, 50, random());
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " s " + std::to_string(s) + " h " +
                     std::to_string(h));
        EXPECT_EQ(FrameAnalyser::handDetected(map, s, 25, h), (ReferenceHand{map, s, 25, h, {}}.detected()));
    }
}

TEST(FrameAnalyserHand, DeepRegionDoesNotExhaustTheStack) {
    // Block size 1 and one seed on the left edge leading into a changed 998 x 998 area:
    // the depth-first walk goes hundreds of thousands of origins deep.
    ByteImage map = makeByteImage(1000, 1000, 0);
    // The changed area plus the seed pixel make 998 x 998 + 1 connected blocks. A limit of 998 x
    // 998 + 1 therefore needs one block more than exist, while 998 x 998 is just exceeded. The
    // recursive reference is not run here.
    fillMap(map, {1, 1}, {998, 998}, 200);
    map.at(0, 500) = 200;
    EXPECT_FALSE(FrameAnalyser::handDetected(map, 1, 25, 998 * 998 + 1));
    EXPECT_TRUE(FrameAnalyser::handDetected(map, 1, 25, 998 * 998));
}

TEST(FrameAnalyserHand, DegenerateInputs) {
    EXPECT_FALSE(FrameAnalyser::handDetected(ByteImage{}, 15, 25, 30));
    // A map narrower and shorter than one block: the right and bottom seeds start at
    // negative origins, and the clipped block still counts.
    const ByteImage tiny = makeByteImage(10, 7, 99);
    // One clipped block of mean 99 exists, so a limit of 0 is exceeded and a limit of 1 is not.
    // With block size 0 taken as 1, the 70 pixels are 70 blocks, just over 69.
    EXPECT_TRUE(FrameAnalyser::handDetected(tiny, 15, 25, 0));
    EXPECT_FALSE(FrameAnalyser::handDetected(tiny, 15, 25, 1));
    EXPECT_TRUE(FrameAnalyser::handDetected(tiny, 0, 25, 69));
}

// ---- Settings

TEST(FrameAnalyserSettings, ReadsBlockSizeAndThresholdOnce) {
    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    {
        // A fresh data root supplies the defaults of 15 and 25.
        const FrameAnalyser defaults(settings);
        EXPECT_EQ(defaults.blockSize(), 15);
        EXPECT_EQ(defaults.changedBlockThreshold(), 25);
    }
    ASSERT_TRUE(settings.setInt("System", "ImageBlockSize", 20));
    ASSERT_TRUE(settings.setInt("System", "ImageBlockChangedThreshold", 40));
    FrameAnalyser analyser(settings);
    // The analyser keeps the values it read at construction, while a new analyser reads the 0 and
    // raises it to 1.
    ASSERT_TRUE(settings.setInt("System", "ImageBlockSize", 0));
    EXPECT_EQ(analyser.blockSize(), 20);
    EXPECT_EQ(analyser.changedBlockThreshold(), 40);
    EXPECT_EQ(FrameAnalyser(settings).blockSize(), 1);

    analyser.setFrameSize(64, 48);
    EXPECT_EQ(analyser.map().size(), (ImageSize{64, 48}));
    fillMap(analyser.map(), {0, 0}, {64, 48}, 0);
    // The 20 x 20 square at (20, 20) is exactly one 20-pixel block, so its mean equals the fill
    // value. That makes 39 fall below the stored threshold of 40, and 40 reach it.
    fillMap(analyser.map(), {20, 20}, {20, 20}, 39);
    EXPECT_TRUE(analyser.isUnchanged(analyser.map()));
    fillMap(analyser.map(), {20, 20}, {20, 20}, 40);
    EXPECT_FALSE(analyser.isUnchanged(analyser.map()));
}

}  // namespace
}  // namespace Vortiq
