#pragma once
// The pixel loops behind FrameAnalyser, in three interchangeable versions: portable C++,
// SSE4.1 (the build's baseline) and AVX2 (chosen at run time when the processor has it).
// All versions give bit-identical results. The version is an explicit argument, so tests
// can run each one against the same reference without any switchable global.

#include <cstddef>
#include <cstdint>

#include "core/frame_image.h"

namespace Vortiq::analysis {

enum class KernelSet { Scalar, Sse41, Avx2 };

// Pixel difference weights over 65536; they add up to exactly 65536.
inline constexpr uint32_t kRedWeight = 19595;
inline constexpr uint32_t kGreenWeight = 38470;
inline constexpr uint32_t kBlueWeight = 7471;

bool isSupported(KernelSet set);
// The fastest supported version; decided once.
KernelSet bestKernelSet();
const char* kernelSetName(KernelSet set);

// Sums of |a - b| per channel.
struct ChannelSums {
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
};

// The untruncated weighted sum times 65536.
inline uint64_t weightedNumerator(const ChannelSums& sums) {
    return kRedWeight * sums.red + kGreenWeight * sums.green + kBlueWeight * sums.blue;
}

// The whole-image operations. Sizes must already agree (FrameAnalyser checks them);
// an unsupported set falls back to the scalar loops.
void differenceMap(KernelSet set, const rotalux::RgbImage& current, const rotalux::RgbImage& reference,
                   rotalux::ByteImage& out);
ChannelSums differenceSums(KernelSet set, const rotalux::RgbImage& a, const rotalux::RgbImage& b);
// True when every blockSize x blockSize block (narrower or shorter at the right and bottom
// edges) has a mean below threshold. blockSize must be at least 1.
bool everyBlockBelow(KernelSet set, const rotalux::ByteImage& map, int32_t blockSize, double threshold);
// everyBlockBelow of the difference map of current against reference, the map being made
// one band of blocks at a time into out (sized like current) and tested at once: the
// answer stops at the first changed block, and out then holds the map only down to it.
bool differenceMapEveryBlockBelow(KernelSet set, const rotalux::RgbImage& current,
                                  const rotalux::RgbImage& reference, int32_t blockSize, double threshold,
                                  rotalux::ByteImage& out);

// The column sums of a band of rows with the given version's row kernel: sums[x] +=
// first[x + r * stride] for r < rows (1 to 256), x < width.
void addColumnSums(KernelSet set, const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width,
                   uint32_t* sums);

// Row kernels, one namespace per version, all with the same contracts:
//   differenceRow: out[i] = (19595 |dr| + 38470 |dg| + 7471 |db|) >> 16 for n pixels.
//   addDifferenceSums: adds the per-channel |a - b| of n pixels to sums.
//   addColumnSums: sums[x] += first[x + r * stride] for r < rows (1 to 256), x < width.
// Each SIMD version finishes its remainder with the next smaller version.
namespace scalar {
void differenceRow(const rotalux::Rgb8* current, const rotalux::Rgb8* reference, uint8_t* out, size_t n);
void addDifferenceSums(const rotalux::Rgb8* a, const rotalux::Rgb8* b, size_t n, ChannelSums& sums);
void addColumnSums(const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width, uint32_t* sums);
}  // namespace scalar
namespace sse41 {
void differenceRow(const rotalux::Rgb8* current, const rotalux::Rgb8* reference, uint8_t* out, size_t n);
void addDifferenceSums(const rotalux::Rgb8* a, const rotalux::Rgb8* b, size_t n, ChannelSums& sums);
void addColumnSums(const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width, uint32_t* sums);
}  // namespace sse41
namespace avx2 {
void differenceRow(const rotalux::Rgb8* current, const rotalux::Rgb8* reference, uint8_t* out, size_t n);
void addDifferenceSums(const rotalux::Rgb8* a, const rotalux::Rgb8* b, size_t n, ChannelSums& sums);
void addColumnSums(const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width, uint32_t* sums);
}  // namespace avx2

}  // namespace Vortiq::analysis
