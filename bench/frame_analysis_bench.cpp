// Frame change analysis at camera sizes: our kernels beside the OpenCV pipeline that gives
// the same results, and beside a plain read of both frames (the memory-bound floor).
// Run pinned to one core: taskset -c 1 frame_analysis_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "capture/analysis_kernels.h"
#include "capture/frame_analyser.h"

namespace {

using rotalux::ByteImage;
using rotalux::Rgb8;
using rotalux::RgbImage;
using Vortiq::FrameAnalyser;

// Blocks are 15 x 15 pixels. At 640 x 480 the last column of blocks is clipped to 10 pixels wide,
// since 640 = 42 * 15 + 10. The numbers 480, 1920 and 1080 are whole multiples of 15.
constexpr int32_t kBlockSize = 15;
// A block counts as changed when the mean of its map bytes reaches this value; the OpenCV block
// test compares against it with >=.
constexpr double kThreshold = 25;

// Clamps to 0..255 before the cast, so the conversion truncates toward zero and never wraps.
uint8_t clampByte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// A smooth picture with sensor noise; two calls with different seeds look like two frames
// of a still scene: mostly unchanged, so the block test has to look at every block.
RgbImage stillFrame(int32_t width, int32_t height, uint32_t seed) {
    RgbImage image(width, height);
    std::mt19937 random(seed);
    // Each channel gets its own draw in -3..3, so two frames from different seeds differ by at
    // most 6 per channel. A map built from weights that sum to one then stays at most 6, below the
    // threshold of 25, and the whole still scene reads as unchanged.
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The shade depends only on position, so it is identical in both frames and cancels
            // out in their difference.
            const double shade = 100 * std::sin(x / 53.0) * std::cos(y / 71.0);
            image.at(x, y) = {clampByte(128 + shade + noise(random)), clampByte(110 + shade / 2 + noise(random)),
                              clampByte(90 - shade / 3 + noise(random))};
        }
    return image;
}

struct Frames {
    RgbImage current;
    RgbImage reference;
    ByteImage map;
    // current with the bottom-right block changed: the block test reads everything and
    // only then answers "changed".
    RgbImage lastBlockChanged;
};

// Keeps one set of frames per camera size in function-local statics, built on first use and reused
// by every benchmark afterwards. Widths up to 640 share one slot and wider ones the other, so the
// two registered sizes never evict each other.
Frames& frames(int32_t width, int32_t height) {
    static Frames small;
    static Frames large;
    Frames& f = width <= 640 ? small : large;
    // Only the width decides a rebuild; a call with the same width but another height would reuse
    // the old frames.
    if (f.current.width != width) {
        f.current = stillFrame(width, height, 1);
        f.reference = stillFrame(width, height, 2);
        f.map = ByteImage(width, height);
        // Uses the same seed as current, so this frame equals current except in the block painted
        // white below.
        f.lastBlockChanged = stillFrame(width, height, 1);
        // Starts the last block row: at 480 rows, (479 / 15) * 15 = 465, giving rows 465..479. At
        // 640 columns the last block starts at 630 and is 10 wide.
        for (int32_t y = (height - 1) / kBlockSize * kBlockSize; y < height; ++y)
            for (int32_t x = (width - 1) / kBlockSize * kBlockSize; x < width; ++x)
                f.lastBlockChanged.at(x, y) = {255, 255, 255};
    }
    return f;
}

// Wraps the pixels without copying; the row step is the stride in pixels times the pixel size. The
// const_cast only satisfies the cv::Mat constructor, and these mats are only read by the OpenCV
// pipeline below.
cv::Mat asMat(const RgbImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC3, const_cast<Rgb8*>(image.pixels),
                   static_cast<size_t>(image.stride) * sizeof(Rgb8));
}
cv::Mat asMat(ByteImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC1, image.pixels, static_cast<size_t>(image.stride));
}

void setBytes(benchmark::State& state, int64_t bytesPerIteration) {
    // Reported throughput is iterations times the bytes that one iteration touches.
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
}

// Three bytes per pixel: 921600 at 640 x 480 and 6220800 at 1920 x 1080.
int64_t frameBytes(const RgbImage& f) { return static_cast<int64_t>(f.width) * f.height * 3; }

// ---- The floor: one read of both frames, OR-reduced so that it cannot be dropped.

__attribute__((target("avx2"))) uint64_t readBothAvx2(const uint8_t* a, const uint8_t* b, size_t bytes) {
    // Two independent OR chains, one per 32-byte half of each 64-byte step, so successive loads do
    // not all wait on one accumulator.
    __m256i x = _mm256_setzero_si256();
    __m256i y = _mm256_setzero_si256();
    size_t i = 0;
    // Both camera sizes are multiples of 64 bytes (921600 = 14400 * 64, 6220800 = 97200 * 64), so
    // the byte-wise tail loop does nothing for them.
    for (; i + 64 <= bytes; i += 64) {
        x = _mm256_or_si256(x, _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
        y = _mm256_or_si256(y, _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 32)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 32))));
    }
    x = _mm256_or_si256(x, y);
    // Folds the four 64-bit lanes into one value, so the result depends on every byte read.
    uint64_t result = static_cast<uint64_t>(_mm256_extract_epi64(x, 0) | _mm256_extract_epi64(x, 1) |
                                            _mm256_extract_epi64(x, 2) | _mm256_extract_epi64(x, 3));
    for (; i < bytes; ++i) result |= a[i] | b[i];
    return result;
}

uint64_t readBothSse(const uint8_t* a, const uint8_t* b, size_t bytes) {
    __m128i x = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        x = _mm_or_si128(x, _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    uint64_t result = static_cast<uint64_t>(_mm_extract_epi64(x, 0) | _mm_extract_epi64(x, 1));
    for (; i < bytes; ++i) result |= a[i] | b[i];
    return result;
}

void ReadPass(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const auto* a = reinterpret_cast<const uint8_t*>(f.current.pixels);
    const auto* b = reinterpret_cast<const uint8_t*>(f.reference.pixels);
    const size_t bytes = static_cast<size_t>(frameBytes(f.current));
    // The AVX2 function is compiled for AVX2 by its target attribute alone, so it may only be
    // called where this check reports support.
    const bool avx2 = Vortiq::analysis::isSupported(Vortiq::analysis::KernelSet::Avx2);
    // DoNotOptimize on the OR result keeps the compiler from removing the reads.
    for (auto _ : state) benchmark::DoNotOptimize(avx2 ? readBothAvx2(a, b, bytes) : readBothSse(a, b, bytes));
    setBytes(state, 2 * frameBytes(f.current));
}

// ---- Our kernels

void DifferenceMap(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        // The map is written but never read inside the loop; ClobberMemory makes those writes
        // observable so the call is not dropped.
        FrameAnalyser::differenceMap(f.current, f.reference, f.map);
        benchmark::ClobberMemory();
    }
    setBytes(state, 2 * frameBytes(f.current));
}

void IsUnchanged(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const bool lastBlock = state.range(2) != 0;
    // The map is built once, before timing, so the loop times only the block test over it.
    FrameAnalyser::differenceMap(lastBlock ? f.lastBlockChanged : f.current, f.reference, f.map);
    bool unchanged = false;
    for (auto _ : state) {
        unchanged = FrameAnalyser::isUnchanged(f.map, kBlockSize, kThreshold);
        benchmark::DoNotOptimize(unchanged);
    }
    // The still scene must answer unchanged. With the last block changed the test must answer
    // changed, after reading every earlier block. A result equal to lastBlock means the opposite
    // happened, so the run is marked as an error.
    if (unchanged == lastBlock) state.SkipWithError("unexpected block test result");
    state.SetLabel(lastBlock ? "last block changed" : "still scene");
    // One map byte per pixel.
    setBytes(state, static_cast<int64_t>(f.map.width) * f.map.height);
}

void TotalDifference(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(FrameAnalyser::totalDifference(f.current, f.reference));
    setBytes(state, 2 * frameBytes(f.current));
}

void AllThree(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        FrameAnalyser::differenceMap(f.current, f.reference, f.map);
        benchmark::DoNotOptimize(FrameAnalyser::isUnchanged(f.map, kBlockSize, kThreshold));
        benchmark::DoNotOptimize(FrameAnalyser::totalDifference(f.current, f.reference));
    }
    // differenceMap reads the two frames and totalDifference reads the same two again; the map
    // itself is not counted.
    setBytes(state, 4 * frameBytes(f.current));
}

// ---- The OpenCV pipeline for the same results

// |difference| per channel, then the weighted sum straight into bytes. The transform
// rounds to nearest; the offset turns that into truncation (the mismatches counter checks
// it against our map).
void openCvDifferenceMap(const cv::Mat& current, const cv::Mat& reference, cv::Mat& difference,
                         cv::Mat& map) {
    // Writes the per-channel |current - reference| into a 3-channel difference that the caller
    // keeps across iterations.
    cv::absdiff(current, reference, difference);
    // The 1 x 4 matrix gives w0*c0 + w1*c1 + w2*c2 + offset per pixel, saturated to a byte. The
    // weights are in 1/65536 units and sum to 65536. Subtracting 0.5 before rounding gives the
    // integer part: 3.7 becomes 3.2 and rounds to 3. The extra 1/131072, half a 1/65536 step,
    // lifts an exact 3 above 2.5, so it rounds to 3 rather than 2.
    cv::transform(difference, map,
                  cv::Matx14f(19595.0f / 65536, 38470.0f / 65536, 7471.0f / 65536, -0.5f + 1.0f / 131072));
}

// Block sums from the integral image; edge blocks are clipped like ours.
bool openCvIsUnchanged(const cv::Mat& map, cv::Mat& integral) {
    // The integral image has one more row and column than the map, and entry (y, x) holds the sum
    // of every map byte above and left of it. Any block sum then takes four lookups. CV_32S holds
    // the 1920 x 1080 maximum of 255 * 2073600 = 528768000, below 2^31.
    cv::integral(map, integral, CV_32S);
    // Walks the blocks column by column and stops at the first changed one. In the last-block
    // scene the bottom-right block is the final one visited.
    for (int x0 = 0; x0 < map.cols; x0 += kBlockSize)
        for (int y0 = 0; y0 < map.rows; y0 += kBlockSize) {
            const int x1 = std::min(x0 + kBlockSize, map.cols);
            const int y1 = std::min(y0 + kBlockSize, map.rows);
            // Inclusion–exclusion: the total up to (y1, x1), minus the strips above and to the
            // left, plus the corner that was subtracted twice.
            const int sum = integral.at<int>(y1, x1) - integral.at<int>(y0, x1) - integral.at<int>(y1, x0) +
                            integral.at<int>(y0, x0);
            // Divides by the clipped area, so a 10 x 15 edge block at 640 wide is averaged over
            // 150 pixels, not 225.
            if (static_cast<double>(sum) / ((x1 - x0) * (y1 - y0)) >= kThreshold) return false;
        }
    return true;
}

long double openCvTotalDifference(const cv::Mat& a, const cv::Mat& b, cv::Mat& difference) {
    cv::absdiff(a, b, difference);
    const cv::Scalar sums = cv::sum(difference);
    // Weights the channel totals in long double and divides by 65536; the caller compares the
    // result with ours for exact equality.
    return (19595.0L * sums[0] + 38470.0L * sums[1] + 7471.0L * sums[2]) / 65536;
}

void DifferenceMapOpenCv(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const cv::Mat current = asMat(f.current);
    const cv::Mat reference = asMat(f.reference);
    cv::Mat difference, map;
    for (auto _ : state) {
        openCvDifferenceMap(current, reference, difference, map);
        benchmark::ClobberMemory();
    }
    // Builds our map after timing so it stays out of the loop. The != comparison gives 255 where
    // bytes differ, and countNonZero counts them, giving 0 when the two pipelines agree.
    FrameAnalyser::differenceMap(f.current, f.reference, f.map);
    state.counters["mismatches"] = cv::countNonZero(map != asMat(f.map));
    setBytes(state, 2 * frameBytes(f.current));
}

void IsUnchangedOpenCv(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const bool lastBlock = state.range(2) != 0;
    FrameAnalyser::differenceMap(lastBlock ? f.lastBlockChanged : f.current, f.reference, f.map);
    const cv::Mat map = asMat(f.map);
    cv::Mat integral;
    bool unchanged = false;
    for (auto _ : state) {
        unchanged = openCvIsUnchanged(map, integral);
        benchmark::DoNotOptimize(unchanged);
    }
    if (unchanged == lastBlock) state.SkipWithError("unexpected block test result");
    state.SetLabel(lastBlock ? "last block changed" : "still scene");
    setBytes(state, static_cast<int64_t>(f.map.width) * f.map.height);
}

void TotalDifferenceOpenCv(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const cv::Mat current = asMat(f.current);
    const cv::Mat reference = asMat(f.reference);
    cv::Mat difference;
    long double total = 0;
    for (auto _ : state) {
        total = openCvTotalDifference(current, reference, difference);
        benchmark::DoNotOptimize(total);
    }
    // Uses exact equality, so any difference in summation turns the run into an error instead of a
    // number.
    if (total != FrameAnalyser::totalDifference(f.current, f.reference)) state.SkipWithError("totals differ");
    setBytes(state, 2 * frameBytes(f.current));
}

void AllThreeOpenCv(benchmark::State& state) {
    Frames& f = frames(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const cv::Mat current = asMat(f.current);
    const cv::Mat reference = asMat(f.reference);
    cv::Mat difference, map, integral;
    for (auto _ : state) {
        openCvDifferenceMap(current, reference, difference, map);
        benchmark::DoNotOptimize(openCvIsUnchanged(map, integral));
        benchmark::DoNotOptimize(openCvTotalDifference(current, reference, difference));
    }
    setBytes(state, 4 * frameBytes(f.current));
}

void cameraSizes(benchmark::internal::Benchmark* b) {
    // Two camera sizes, timed in microseconds.
    b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}
void cameraSizesAndScenes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "lastBlockChanged"});
    // Four runs: each size with scene 0 (the still scene) and scene 1 (last block changed).
    for (int64_t scene : {0, 1}) b->Args({640, 480, scene})->Args({1920, 1080, scene});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(ReadPass)->Apply(cameraSizes);
BENCHMARK(DifferenceMap)->Apply(cameraSizes);
BENCHMARK(DifferenceMapOpenCv)->Apply(cameraSizes);
BENCHMARK(IsUnchanged)->Apply(cameraSizesAndScenes);
BENCHMARK(IsUnchangedOpenCv)->Apply(cameraSizesAndScenes);
BENCHMARK(TotalDifference)->Apply(cameraSizes);
BENCHMARK(TotalDifferenceOpenCv)->Apply(cameraSizes);
BENCHMARK(AllThree)->Apply(cameraSizes);
BENCHMARK(AllThreeOpenCv)->Apply(cameraSizes);

}  // namespace

// One core for everybody: OpenCV would otherwise start its own worker threads.
int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    // Leftover unknown arguments end the run with status 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
