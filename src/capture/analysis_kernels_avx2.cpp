// AVX2 versions of the analysis row kernels: the SSE4.1 algorithms on two 128-bit lanes at
// once. Compiled for AVX2 function by function, so the rest of the program keeps the
// baseline; callers check isSupported(KernelSet::Avx2) first.

#include <immintrin.h>

#include <algorithm>

#include "capture/analysis_kernels.h"

// Every function below carries this attribute, including the small helpers, because AVX2
// intrinsics can only be used inside functions compiled for AVX2.
#define ROTALUX_AVX2 __attribute__((target("avx2")))

namespace Vortiq::analysis::avx2 {

using rotalux::Rgb8;

namespace {

// Unaligned, since rows of 3-byte pixels give no 32-byte alignment.
ROTALUX_AVX2 inline __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Lane 0 from low, lane 1 from high: the byte shuffles work within lanes, so each lane
// then walks its own 16 pixels exactly like the SSE4.1 kernel.
ROTALUX_AVX2 inline __m256i loadLanes(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Saturating subtraction turns the negative side into 0, so one operand is |a - b| and the other
// 0; for a = 10, b = 250 the parts are 0 and 240, giving 240.
ROTALUX_AVX2 inline __m256i absoluteDifference(__m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// See the SSE4.1 kernel: (red, green) and (green, blue) 16-bit pairs, multiplied and added
// with (19595, 19235) and (19235, 7471).
ROTALUX_AVX2 inline __m256i numerators(__m256i d, __m256i redGreenBytes, __m256i greenBlueBytes) {
    // Green's weight 38470 exceeds a signed 16-bit lane, so it is split as 19235 + 19235 across
    // the two pairs. For differences 255, 255, 255 the sum is 65536 * 255, which shifts down to
    // 255.
    const __m256i redGreen = _mm256_set1_epi32(19595 | (19235 << 16));
    const __m256i greenBlue = _mm256_set1_epi32(19235 | (7471 << 16));
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(d, redGreenBytes), redGreen),
                            _mm256_madd_epi16(_mm256_shuffle_epi8(d, greenBlueBytes), greenBlue));
}

}  // namespace

ROTALUX_AVX2 void differenceRow(const Rgb8* current, const Rgb8* reference, uint8_t* out, size_t n) {
    const auto* a = reinterpret_cast<const uint8_t*>(current);
    const auto* b = reinterpret_cast<const uint8_t*>(reference);
    // The -1 bytes make the shuffle write zero, widening each difference byte into a 16-bit lane.
    // Each mask is written twice because the 256-bit shuffle indexes within each 128-bit lane.
    const __m256i redGreenAt0 = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,
                                                 0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i greenBlueAt0 = _mm256_setr_epi8(1, -1, 2, -1, 4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1,
                                                  1, -1, 2, -1, 4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1);
    const __m256i redGreenAt4 = _mm256_setr_epi8(4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1,
                                                 4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1);
    const __m256i greenBlueAt4 = _mm256_setr_epi8(5, -1, 6, -1, 8, -1, 9, -1, 11, -1, 12, -1, 14, -1, 15, -1,
                                                  5, -1, 6, -1, 8, -1, 9, -1, 11, -1, 12, -1, 14, -1, 15, -1);
    size_t i = 0;
    // 32 pixels, 96 bytes, per pass; i + 32 <= n keeps the last load inside the row.
    for (; i + 32 <= n; i += 32) {
        // Lane 0 takes pixels 0-15 (bytes 0-47), lane 1 pixels 16-31 (bytes 48-95).
        const uint8_t* pa = a + 3 * i;
        const uint8_t* pb = b + 3 * i;
        const __m256i d0 = absoluteDifference(loadLanes(pa, pa + 48), loadLanes(pb, pb + 48));
        const __m256i d1 = absoluteDifference(loadLanes(pa + 16, pa + 64), loadLanes(pb + 16, pb + 64));
        const __m256i d2 = absoluteDifference(loadLanes(pa + 32, pa + 80), loadLanes(pb + 32, pb + 80));
        const __m256i n0 = numerators(d0, redGreenAt0, greenBlueAt0);
        // Per lane, alignr shifts the pair d1:d0 down 12 bytes, so pixels 4-7 begin at byte 0; the
        // next line shifts d2:d1 by 8 for pixels 8-11, and pixels 12-15 start at byte 4 of d2,
        // hence the At4 masks.
        const __m256i n1 = numerators(_mm256_alignr_epi8(d1, d0, 12), redGreenAt0, greenBlueAt0);
        const __m256i n2 = numerators(_mm256_alignr_epi8(d2, d1, 8), redGreenAt0, greenBlueAt0);
        const __m256i n3 = numerators(d2, redGreenAt4, greenBlueAt4);
        // The in-lane packs keep each lane's 16 pixels together and in order.
        const __m256i low = _mm256_packus_epi32(_mm256_srli_epi32(n0, 16), _mm256_srli_epi32(n1, 16));
        const __m256i high = _mm256_packus_epi32(_mm256_srli_epi32(n2, 16), _mm256_srli_epi32(n3, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    // Fewer than 32 pixels remain; for n = 50 this kernel does 32, the SSE4.1 one 16 and the
    // scalar loop 2.
    sse41::differenceRow(current + i, reference + i, out + i, n - i);
}

namespace {

// 16-bit lanes hold 256 differences of at most 255.
constexpr size_t kBlocksPerFlush = 256;

// Lane l of even sums byte 2l of each 32-byte vector, and lane l of odd sums byte 2l + 1.
ROTALUX_AVX2 inline void addEvenOdd(__m256i d, __m256i& even, __m256i& odd) {
    even = _mm256_add_epi16(even, _mm256_and_si256(d, _mm256_set1_epi16(0x00ff)));
    odd = _mm256_add_epi16(odd, _mm256_srli_epi16(d, 8));
}

// Byte j of vector k of a 96-byte step is channel (32 k + j) mod 3.
ROTALUX_AVX2 void flushInto(const __m256i (&even)[3], const __m256i (&odd)[3], uint64_t (&channels)[3]) {
    // 96 bytes hold exactly 32 pixels, so each step starts on red and the mapping stays fixed;
    // byte 32 of the step, for example, is 32 mod 3 = 2, blue.
    alignas(32) uint16_t lanes[16];
    for (int k = 0; k < 3; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), even[k]);
        for (int l = 0; l < 16; ++l) channels[(32 * k + 2 * l) % 3] += lanes[l];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), odd[k]);
        for (int l = 0; l < 16; ++l) channels[(32 * k + 2 * l + 1) % 3] += lanes[l];
    }
}

}  // namespace

ROTALUX_AVX2 void addDifferenceSums(const Rgb8* a, const Rgb8* b, size_t n, ChannelSums& sums) {
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    uint64_t channels[3] = {};
    size_t i = 0;
    // i never exceeds n, so n - i cannot wrap. For n = 10000, groups of 256 and 56 blocks cover
    // 9984 pixels and 16 go to the SSE4.1 kernel.
    while (n - i >= 32) {
        const size_t blocks = std::min((n - i) / 32, kBlocksPerFlush);
        // Fresh accumulators per group keep every 16-bit lane at or below 256 * 255 = 65280.
        __m256i even[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
        __m256i odd[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
        for (size_t k = 0; k < blocks; ++k, i += 32) {
            const uint8_t* qa = pa + 3 * i;
            const uint8_t* qb = pb + 3 * i;
            addEvenOdd(absoluteDifference(load(qa), load(qb)), even[0], odd[0]);
            addEvenOdd(absoluteDifference(load(qa + 32), load(qb + 32)), even[1], odd[1]);
            addEvenOdd(absoluteDifference(load(qa + 64), load(qb + 64)), even[2], odd[2]);
        }
        flushInto(even, odd, channels);
    }
    // The remainder call adds its own totals on top of these.
    sums.red += channels[0];
    sums.green += channels[1];
    sums.blue += channels[2];
    sse41::addDifferenceSums(a + i, b + i, n - i, sums);
}

ROTALUX_AVX2 void addColumnSums(const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width,
                                uint32_t* sums) {
    size_t x = 0;
    // Each 16-bit lane gets one byte per row, so the limit of 256 rows caps it at 65280; low
    // covers columns x to x + 15 and high x + 16 to x + 31.
    for (; x + 32 <= width; x += 32) {
        __m256i low = _mm256_setzero_si256();
        __m256i high = _mm256_setzero_si256();
        const uint8_t* p = first + x;
        for (int32_t r = 0; r < rows; ++r, p += stride) {
            low = _mm256_add_epi16(low, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
            high = _mm256_add_epi16(
                high, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))));
        }
        // Widening to 32 bits puts columns x to x + 7 in parts[0], x + 8 to x + 15 in parts[1]
        // (the upper lane of low), and so on.
        const __m256i parts[4] = {_mm256_cvtepu16_epi32(_mm256_castsi256_si128(low)),
                                  _mm256_cvtepu16_epi32(_mm256_extracti128_si256(low, 1)),
                                  _mm256_cvtepu16_epi32(_mm256_castsi256_si128(high)),
                                  _mm256_cvtepu16_epi32(_mm256_extracti128_si256(high, 1))};
        for (int j = 0; j < 4; ++j) {
            auto* target = reinterpret_cast<__m256i*>(sums + x + 8 * j);
            // Adds to the existing totals, so callers must start sums at zero and can accumulate
            // several bands.
            _mm256_storeu_si256(target, _mm256_add_epi32(_mm256_loadu_si256(target), parts[j]));
        }
    }
    // Fewer than 32 columns remain; the SSE4.1 kernel takes 16 of them if it can, then the scalar
    // loop the rest.
    sse41::addColumnSums(first + x, stride, rows, width - x, sums + x);
}

}  // namespace Vortiq::analysis::avx2
