#include "capture/analysis_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Vortiq::analysis {

using rotalux::ByteImage;
using rotalux::Rgb8;
using rotalux::RgbImage;

bool isSupported(KernelSet set) {
    switch (set) {
    case KernelSet::Scalar: return true;
    case KernelSet::Sse41: return __builtin_cpu_supports("sse4.1");
    case KernelSet::Avx2: return __builtin_cpu_supports("avx2");
    }
    return false;
}

KernelSet bestKernelSet() {
    static const KernelSet best = [] {
        __builtin_cpu_init();
        if (isSupported(KernelSet::Avx2)) return KernelSet::Avx2;
        if (isSupported(KernelSet::Sse41)) return KernelSet::Sse41;
        return KernelSet::Scalar;
    }();
    return best;
}

const char* kernelSetName(KernelSet set) {
    switch (set) {
    case KernelSet::Scalar: return "scalar";
    case KernelSet::Sse41: return "sse41";
    case KernelSet::Avx2: return "avx2";
    }
    return "?";
}

namespace scalar {

void differenceRow(const Rgb8* current, const Rgb8* reference, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t red = static_cast<uint32_t>(std::abs(current[i].red - reference[i].red));
        const uint32_t green = static_cast<uint32_t>(std::abs(current[i].green - reference[i].green));
        const uint32_t blue = static_cast<uint32_t>(std::abs(current[i].blue - reference[i].blue));
        out[i] = static_cast<uint8_t>((kRedWeight * red + kGreenWeight * green + kBlueWeight * blue) >> 16);
    }
}

void addDifferenceSums(const Rgb8* a, const Rgb8* b, size_t n, ChannelSums& sums) {
    for (size_t i = 0; i < n; ++i) {
        sums.red += static_cast<uint64_t>(std::abs(a[i].red - b[i].red));
        sums.green += static_cast<uint64_t>(std::abs(a[i].green - b[i].green));
        sums.blue += static_cast<uint64_t>(std::abs(a[i].blue - b[i].blue));
    }
}

void addColumnSums(const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width, uint32_t* sums) {
    for (int32_t r = 0; r < rows; ++r, first += stride)
        for (size_t x = 0; x < width; ++x) sums[x] += first[x];
}

}  // namespace scalar

namespace {

bool contiguous(const RgbImage& a, const RgbImage& b) {
    return a.stride == a.width && b.stride == b.width;
}

// Row kernels of one version, falling back to the scalar loops for a set the processor lacks.
struct RowKernels {
    void (*differenceRow)(const Rgb8*, const Rgb8*, uint8_t*, size_t);
    void (*addDifferenceSums)(const Rgb8*, const Rgb8*, size_t, ChannelSums&);
    void (*addColumnSums)(const uint8_t*, ptrdiff_t, int32_t, size_t, uint32_t*);
};

RowKernels rowKernels(KernelSet set) {
    if (!isSupported(set)) set = KernelSet::Scalar;
    switch (set) {
    case KernelSet::Avx2: return {avx2::differenceRow, avx2::addDifferenceSums, avx2::addColumnSums};
    case KernelSet::Sse41: return {sse41::differenceRow, sse41::addDifferenceSums, sse41::addColumnSums};
    case KernelSet::Scalar: break;
    }
    return {scalar::differenceRow, scalar::addDifferenceSums, scalar::addColumnSums};
}

// Column sums are kept for at most this many columns at a time, so the test needs no heap.
constexpr size_t kSumColumns = 4096;
// 16-bit lanes of the SIMD column sums hold at most 256 rows of bytes.
constexpr int32_t kRowsPerPass = 256;

// Adds up one block's column sums. Blocks here are at most kSumColumns wide and high, so
// a block's sum of bytes stays below 2^32 and 32-bit lanes cannot overflow.
uint32_t sumOfColumns(const uint32_t* sums, size_t n) {
    __m128i lanes = _mm_setzero_si128();
    size_t x = 0;
    for (; x + 4 <= n; x += 4)
        lanes = _mm_add_epi32(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0x4e));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0xb1));
    uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
    for (; x < n; ++x) sum += sums[x];
    return sum;
}

bool blockBelow(uint64_t sum, uint64_t count, double threshold) {
    return static_cast<double>(sum) / static_cast<double>(count) < threshold;
}

// The smallest block sum whose mean over count pixels (computed as above) reaches the
// threshold, so the block loop compares integers and divides only once per block width.
uint64_t smallestChangedSum(uint64_t count, double threshold) {
    constexpr uint64_t kNever = UINT64_MAX;
    if (!blockBelow(0, count, threshold)) return 0;
    if (blockBelow(255 * count, count, threshold)) return kNever;  // also a NaN threshold
    // The mean is monotone in the sum, so step from the estimate to the exact boundary.
    uint64_t sum = std::min<uint64_t>(static_cast<uint64_t>(std::ceil(threshold * static_cast<double>(count))),
                                      255 * count);
    while (sum > 0 && !blockBelow(sum - 1, count, threshold)) --sum;
    while (blockBelow(sum, count, threshold)) ++sum;
    return sum;
}

// smallestChangedSum for the few block widths of one band.
class ChangedSums {
public:
    explicit ChangedSums(double threshold) : threshold_(threshold) {}
    uint64_t forCount(uint64_t count) {
        if (count != count_) {
            count_ = count;
            sum_ = smallestChangedSum(count, threshold_);
        }
        return sum_;
    }

private:
    double threshold_;
    uint64_t count_ = 0;
    uint64_t sum_ = 0;
};

// For blocks wider than the column buffer; each pixel is still read once.
bool everyHugeBlockBelow(const ByteImage& map, size_t blockSize, double threshold) {
    const size_t width = static_cast<size_t>(map.width);
    const size_t height = static_cast<size_t>(map.height);
    for (size_t y0 = 0; y0 < height; y0 += blockSize) {
        const size_t rows = std::min(blockSize, height - y0);
        for (size_t x0 = 0; x0 < width; x0 += blockSize) {
            const size_t columns = std::min(blockSize, width - x0);
            uint64_t sum = 0;
            for (size_t y = y0; y < y0 + rows; ++y) {
                const uint8_t* row = map.row(static_cast<int32_t>(y)) + x0;
                for (size_t x = 0; x < columns; ++x) sum += row[x];
            }
            if (!blockBelow(sum, static_cast<uint64_t>(rows) * columns, threshold)) return false;
        }
    }
    return true;
}

}  // namespace

void differenceMap(KernelSet set, const RgbImage& current, const RgbImage& reference, ByteImage& out) {
    const RowKernels kernels = rowKernels(set);
    const size_t width = static_cast<size_t>(current.width);
    if (contiguous(current, reference) && out.stride == out.width) {
        kernels.differenceRow(current.pixels, reference.pixels, out.pixels,
                              width * static_cast<size_t>(current.height));
        return;
    }
    for (int32_t y = 0; y < current.height; ++y)
        kernels.differenceRow(current.row(y), reference.row(y), out.row(y), width);
}

void addColumnSums(KernelSet set, const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width,
                   uint32_t* sums) {
    rowKernels(set).addColumnSums(first, stride, rows, width, sums);
}

ChannelSums differenceSums(KernelSet set, const RgbImage& a, const RgbImage& b) {
    const RowKernels kernels = rowKernels(set);
    const size_t width = static_cast<size_t>(a.width);
    ChannelSums sums;
    if (contiguous(a, b)) {
        kernels.addDifferenceSums(a.pixels, b.pixels, width * static_cast<size_t>(a.height), sums);
        return sums;
    }
    for (int32_t y = 0; y < a.height; ++y) kernels.addDifferenceSums(a.row(y), b.row(y), width, sums);
    return sums;
}

namespace {

// The block test one band (a row of blocks) at a time, so a band can be tested as soon as
// its rows of the map exist.
class BandTest {
public:
    BandTest(KernelSet set, size_t block, double threshold)
        : kernels_(rowKernels(set)), block_(block), chunkColumns_(kSumColumns / block * block),
          fullBlocks_(threshold), edgeBlocks_(threshold) {}

    // True when every block of the band starting at row y0 is below the threshold.
    bool bandBelow(const ByteImage& map, size_t y0) {
        const size_t width = static_cast<size_t>(map.width);
        const size_t rows = std::min(block_, static_cast<size_t>(map.height) - y0);
        for (size_t x0 = 0; x0 < width; x0 += chunkColumns_) {
            const size_t columns = std::min(chunkColumns_, width - x0);
            std::fill_n(columnSums_, columns, 0u);
            for (size_t r = 0; r < rows; r += kRowsPerPass) {
                const int32_t passRows = static_cast<int32_t>(std::min<size_t>(kRowsPerPass, rows - r));
                kernels_.addColumnSums(map.row(static_cast<int32_t>(y0 + r)) + x0, map.stride, passRows, columns,
                                       columnSums_);
            }
            for (size_t bx = 0; bx < columns; bx += block_) {
                const size_t blockColumns = std::min(block_, columns - bx);
                const uint64_t sum = sumOfColumns(columnSums_ + bx, blockColumns);
                ChangedSums& changed = blockColumns == block_ ? fullBlocks_ : edgeBlocks_;
                if (sum >= changed.forCount(static_cast<uint64_t>(rows) * blockColumns)) return false;
            }
        }
        return true;
    }

    const RowKernels& kernels() const { return kernels_; }

private:
    RowKernels kernels_;
    size_t block_;
    size_t chunkColumns_;
    uint32_t columnSums_[kSumColumns];
    ChangedSums fullBlocks_;
    ChangedSums edgeBlocks_;
};

}  // namespace

// Walks the blocks band by band rather than column by column: the answer is the same (any
// block at or above the threshold means changed) and the map is read in memory order.
bool everyBlockBelow(KernelSet set, const ByteImage& map, int32_t blockSize, double threshold) {
    if (map.empty()) return true;
    const size_t block = static_cast<size_t>(std::max(blockSize, 1));
    if (block > kSumColumns) return everyHugeBlockBelow(map, block, threshold);
    BandTest test(set, block, threshold);
    for (size_t y0 = 0; y0 < static_cast<size_t>(map.height); y0 += block)
        if (!test.bandBelow(map, y0)) return false;
    return true;
}

bool differenceMapEveryBlockBelow(KernelSet set, const RgbImage& current, const RgbImage& reference,
                                  int32_t blockSize, double threshold, ByteImage& out) {
    if (current.empty()) return true;
    const size_t block = static_cast<size_t>(std::max(blockSize, 1));
    if (block > kSumColumns) {
        differenceMap(set, current, reference, out);
        return everyBlockBelow(set, out, blockSize, threshold);
    }
    BandTest test(set, block, threshold);
    const size_t width = static_cast<size_t>(current.width);
    const int32_t height = current.height;
    // A band of rows is still in the cache when its block test reads it back.
    for (int32_t y0 = 0; y0 < height; y0 += static_cast<int32_t>(block)) {
        const int32_t bandEnd = std::min(height, y0 + static_cast<int32_t>(block));
        for (int32_t y = y0; y < bandEnd; ++y)
            test.kernels().differenceRow(current.row(y), reference.row(y), out.row(y), width);
        if (!test.bandBelow(out, static_cast<size_t>(y0))) return false;
    }
    return true;
}

}  // namespace Vortiq::analysis
