// SSE4.1 versions of the analysis row kernels. The build's baseline includes SSE4.2, so no
// run-time check is needed before calling them.

#include <smmintrin.h>

#include <algorithm>

#include "capture/analysis_kernels.h"

#ifndef __SSE4_1__
#error "the analysis kernels expect a baseline with SSE4.1 (-march=x86-64-v2)"
#endif

namespace Vortiq::analysis::sse41 {

using rotalux::Rgb8;

namespace {

__m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__m128i absoluteDifference(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// The numerator of four pixels whose channel differences sit in bytes o to o + 11 of d:
// the bytes are spread into 16-bit pairs (red, green) and (green, blue), and one
// multiply-add per pair with (19595, 19235) and (19235, 7471) gives
// 19595 r + 38470 g + 7471 b exactly in 32 bits (every weight fits a signed 16-bit lane).
struct FourPixelWeights {
    __m128i redGreenAt0 = _mm_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    __m128i greenBlueAt0 = _mm_setr_epi8(1, -1, 2, -1, 4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1);
    __m128i redGreenAt4 = _mm_setr_epi8(4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1);
    __m128i greenBlueAt4 = _mm_setr_epi8(5, -1, 6, -1, 8, -1, 9, -1, 11, -1, 12, -1, 14, -1, 15, -1);
    __m128i redGreen = _mm_setr_epi16(19595, 19235, 19595, 19235, 19595, 19235, 19595, 19235);
    __m128i greenBlue = _mm_setr_epi16(19235, 7471, 19235, 7471, 19235, 7471, 19235, 7471);

    __m128i numerators(__m128i d, __m128i redGreenBytes, __m128i greenBlueBytes) const {
        return _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(d, redGreenBytes), redGreen),
                             _mm_madd_epi16(_mm_shuffle_epi8(d, greenBlueBytes), greenBlue));
    }
};

}  // namespace

void differenceRow(const Rgb8* current, const Rgb8* reference, uint8_t* out, size_t n) {
    const auto* a = reinterpret_cast<const uint8_t*>(current);
    const auto* b = reinterpret_cast<const uint8_t*>(reference);
    const FourPixelWeights w;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8_t* pa = a + 3 * i;
        const uint8_t* pb = b + 3 * i;
        const __m128i d0 = absoluteDifference(load(pa), load(pb));
        const __m128i d1 = absoluteDifference(load(pa + 16), load(pb + 16));
        const __m128i d2 = absoluteDifference(load(pa + 32), load(pb + 32));
        // Pixels 0-3 start at byte 0, 4-7 at 12, 8-11 at 24 and 12-15 at 36.
        const __m128i n0 = w.numerators(d0, w.redGreenAt0, w.greenBlueAt0);
        const __m128i n1 = w.numerators(_mm_alignr_epi8(d1, d0, 12), w.redGreenAt0, w.greenBlueAt0);
        const __m128i n2 = w.numerators(_mm_alignr_epi8(d2, d1, 8), w.redGreenAt0, w.greenBlueAt0);
        const __m128i n3 = w.numerators(d2, w.redGreenAt4, w.greenBlueAt4);
        const __m128i low = _mm_packus_epi32(_mm_srli_epi32(n0, 16), _mm_srli_epi32(n1, 16));
        const __m128i high = _mm_packus_epi32(_mm_srli_epi32(n2, 16), _mm_srli_epi32(n3, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    scalar::differenceRow(current + i, reference + i, out + i, n - i);
}

namespace {

// 16-bit lanes hold 256 differences of at most 255.
constexpr size_t kBlocksPerFlush = 256;

// Accumulators of one 48-byte step: for each of its three vectors, the even and the odd
// bytes in 16-bit lanes. Byte j of vector k is channel (16 k + j) mod 3 of the pixels.
struct ChannelLanes {
    __m128i even[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    __m128i odd[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};

    void add(int k, __m128i d) {
        even[k] = _mm_add_epi16(even[k], _mm_and_si128(d, _mm_set1_epi16(0x00ff)));
        odd[k] = _mm_add_epi16(odd[k], _mm_srli_epi16(d, 8));
    }
    void flushInto(uint64_t (&channels)[3]) const {
        alignas(16) uint16_t lanes[8];
        for (int k = 0; k < 3; ++k) {
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), even[k]);
            for (int l = 0; l < 8; ++l) channels[(16 * k + 2 * l) % 3] += lanes[l];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), odd[k]);
            for (int l = 0; l < 8; ++l) channels[(16 * k + 2 * l + 1) % 3] += lanes[l];
        }
    }
};

}  // namespace

void addDifferenceSums(const Rgb8* a, const Rgb8* b, size_t n, ChannelSums& sums) {
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    uint64_t channels[3] = {};
    size_t i = 0;
    while (n - i >= 16) {
        const size_t blocks = std::min((n - i) / 16, kBlocksPerFlush);
        ChannelLanes lanes;
        for (size_t k = 0; k < blocks; ++k, i += 16) {
            const uint8_t* qa = pa + 3 * i;
            const uint8_t* qb = pb + 3 * i;
            lanes.add(0, absoluteDifference(load(qa), load(qb)));
            lanes.add(1, absoluteDifference(load(qa + 16), load(qb + 16)));
            lanes.add(2, absoluteDifference(load(qa + 32), load(qb + 32)));
        }
        lanes.flushInto(channels);
    }
    sums.red += channels[0];
    sums.green += channels[1];
    sums.blue += channels[2];
    scalar::addDifferenceSums(a + i, b + i, n - i, sums);
}

void addColumnSums(const uint8_t* first, ptrdiff_t stride, int32_t rows, size_t width, uint32_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i low = zero;
        __m128i high = zero;
        const uint8_t* p = first + x;
        for (int32_t r = 0; r < rows; ++r, p += stride) {
            const __m128i v = load(p);
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
        }
        const __m128i parts[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                  _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        for (int j = 0; j < 4; ++j) {
            auto* target = reinterpret_cast<__m128i*>(sums + x + 4 * j);
            _mm_storeu_si128(target, _mm_add_epi32(_mm_loadu_si128(target), parts[j]));
        }
    }
    scalar::addColumnSums(first + x, stride, rows, width - x, sums + x);
}

}  // namespace Vortiq::analysis::sse41
