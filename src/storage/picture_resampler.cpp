#include "storage/picture_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <immintrin.h>

namespace Vortiq {

using rotalux::RgbImage;

namespace {

// Weights are fixed point with 14 fraction bits; the first pass keeps 6 bits of fraction in
// its signed 16-bit intermediate (255 << 6 plus the filter's overshoot, and its undershoot
// below zero), so rounding and clamping to 8 bits happen once, at the end.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kIntermediateBits = 6;
constexpr int kFirstPassShift = kWeightBits - kIntermediateBits;
constexpr int kSecondPassShift = kWeightBits + kIntermediateBits;
constexpr int32_t kRoundFirst = 1 << (kFirstPassShift - 1);
constexpr int32_t kRoundSecond = 1 << (kSecondPassShift - 1);

// The source pixels and weights that make one target pixel along one axis.
struct Taps {
    std::vector<int32_t> first;    // first source index per target index
    std::vector<int32_t> count;    // number of taps per target index
    std::vector<int32_t> offset;   // start of the target index's weights
    std::vector<int32_t> weights;  // each target index's weights sum to kWeightOne
};

void appendQuantised(Taps& taps, int32_t first, const std::vector<double>& raw) {
    double total = 0;
    for (double w : raw) total += w;
    taps.first.push_back(first);
    taps.count.push_back(static_cast<int32_t>(raw.size()));
    taps.offset.push_back(static_cast<int32_t>(taps.weights.size()));
    int32_t sum = 0;
    size_t largest = taps.weights.size();
    for (double w : raw) {
        int32_t q = static_cast<int32_t>(std::lround(w / total * kWeightOne));
        if (taps.weights.size() == largest || q > taps.weights[largest]) largest = taps.weights.size();
        taps.weights.push_back(q);
        sum += q;
    }
    // Rounding leftovers go to the strongest tap, so flat areas keep their exact value.
    taps.weights[largest] += kWeightOne - sum;
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3;

double sinc(double x) { return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// Three-lobed windowed sinc, stretched by the reduction so that it also filters out what
// the smaller picture cannot hold. Taps outside the picture are dropped and the rest
// renormalised, so the edges neither darken nor repeat a pixel.
Taps lanczosTaps(int32_t sourceSize, int32_t targetSize) {
    Taps taps;
    const double scale = static_cast<double>(sourceSize) / targetSize;
    const double support = kLobes * scale;
    std::vector<double> raw;
    for (int32_t t = 0; t < targetSize; ++t) {
        const double centre = (t + 0.5) * scale;  // in source coordinates, pixel edges at integers
        const int32_t first = std::max<int32_t>(0, static_cast<int32_t>(std::floor(centre - support + 0.5)));
        const int32_t last = std::min<int32_t>(sourceSize - 1, static_cast<int32_t>(std::ceil(centre + support - 0.5)));
        raw.clear();
        for (int32_t s = first; s <= last; ++s) {
            const double x = (s + 0.5 - centre) / scale;
            raw.push_back(std::abs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0);
        }
        // Trim zero taps at both ends: they cost time and nothing else.
        size_t begin = 0, end = raw.size();
        while (end > begin + 1 && raw[end - 1] == 0.0) --end;
        while (begin + 1 < end && raw[begin] == 0.0) ++begin;
        appendQuantised(taps, first + static_cast<int32_t>(begin),
                        std::vector<double>(raw.begin() + static_cast<ptrdiff_t>(begin),
                                            raw.begin() + static_cast<ptrdiff_t>(end)));
    }
    return taps;
}

// Linear interpolation between pixel centres, edges clamped.
Taps linearTaps(int32_t sourceSize, int32_t targetSize) {
    Taps taps;
    double scale = static_cast<double>(sourceSize) / targetSize;
    for (int32_t t = 0; t < targetSize; ++t) {
        double centre = std::clamp((t + 0.5) * scale - 0.5, 0.0, sourceSize - 1.0);
        int32_t left = static_cast<int32_t>(std::floor(centre));
        double fraction = centre - left;
        if (left + 1 >= sourceSize || fraction == 0.0)
            appendQuantised(taps, left, {1.0});
        else
            appendQuantised(taps, left, {1.0 - fraction, fraction});
    }
    return taps;
}

Taps tapsFor(int32_t sourceSize, int32_t targetSize) {
    return sourceSize > targetSize ? lanczosTaps(sourceSize, targetSize) : linearTaps(sourceSize, targetSize);
}

// Horizontal taps regrouped in pairs for the multiply-add of two 16-bit values: an odd
// count gets a zero weight after its last tap (reading one pixel past it, which the
// intermediate's padding allows).
struct PairTaps {
    std::vector<int32_t> first;  // first source pixel per target pixel
    std::vector<int32_t> pairs;  // number of pairs per target pixel
    std::vector<int32_t> offset;  // start of the target pixel's pairs in weights
    std::vector<int16_t> weights;  // per pair: w0, w1, w0, w1, w0, w1, 0, 0 (the madd layout)
};

PairTaps pairTaps(const Taps& taps) {
    PairTaps out;
    const size_t count = taps.first.size();
    out.first = taps.first;
    out.pairs.resize(count);
    out.offset.resize(count);
    for (size_t t = 0; t < count; ++t) {
        const int32_t* w = taps.weights.data() + taps.offset[t];
        const int32_t n = taps.count[t];
        out.pairs[t] = (n + 1) / 2;
        out.offset[t] = static_cast<int32_t>(out.weights.size());
        for (int32_t k = 0; k < n; k += 2) {
            const auto w0 = static_cast<int16_t>(w[k]);
            const auto w1 = static_cast<int16_t>(k + 1 < n ? w[k + 1] : 0);
            out.weights.insert(out.weights.end(), {w0, w1, w0, w1, w0, w1, 0, 0});
        }
    }
    return out;
}

// Bytes read past the last pixel of the intermediate by the paired loads.
constexpr size_t kPaddingValues = 16;
// Intermediate values per band of output rows: 192 KiB, about a level-2 cache's share.
constexpr size_t kBandValues = 96 * 1024;

int16_t firstPassValue(int32_t sum) {
    return static_cast<int16_t>(std::clamp<int32_t>(sum >> kFirstPassShift, INT16_MIN, INT16_MAX));
}

// Along y, from 8-bit rows to the signed 16-bit intermediate: eight values at a time, two
// source rows per multiply-add, the sums kept in registers over all taps.
// Output rows top .. top + height - 1 go to out, one after the other.
void resampleColumns(const uint8_t* in, size_t inRowValues, size_t values, const Taps& taps, int32_t top,
                     int32_t height, int16_t* out) {
    std::vector<const uint8_t*> rows;
    std::vector<int32_t> weightPairs;  // two 16-bit weights, the first in the low half
    for (int32_t band = 0; band < height; ++band) {
        const int32_t y = top + band;
        const int32_t* w = taps.weights.data() + taps.offset[y];
        const int32_t n = taps.count[y];
        rows.clear();
        weightPairs.clear();
        for (int32_t k = 0; k < n; k += 2) {
            const uint8_t* a = in + inRowValues * static_cast<size_t>(taps.first[y] + k);
            const bool pair = k + 1 < n;
            rows.push_back(a);
            rows.push_back(pair ? a + inRowValues : a);
            const int32_t packed = (w[k] & 0xFFFF) | static_cast<int32_t>(static_cast<uint32_t>(pair ? w[k + 1] : 0) << 16);
            weightPairs.push_back(packed);
        }
        int16_t* target = out + values * static_cast<size_t>(band);
        const size_t pairs = weightPairs.size();
        size_t i = 0;
        for (; i + 8 <= values; i += 8) {
            __m128i low = _mm_set1_epi32(kRoundFirst), high = low;
            for (size_t k = 0; k < pairs; ++k) {
                const __m128i weight = _mm_set1_epi32(weightPairs[k]);
                const __m128i a = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * k] + i)));
                const __m128i b = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[2 * k + 1] + i)));
                low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weight));
                high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weight));
            }
            const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(low, kFirstPassShift), _mm_srai_epi32(high, kFirstPassShift));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), packed);
        }
        for (; i < values; ++i) {
            int32_t sum = kRoundFirst;
            for (int32_t k = 0; k < n; ++k) sum += w[k] * in[inRowValues * static_cast<size_t>(taps.first[y] + k) + i];
            target[i] = firstPassValue(sum);
        }
    }
}

// Along x, from the 16-bit intermediate to 8-bit pixels: two source pixels per multiply-add,
// the three channels in three 32-bit lanes.
void resampleRows(const int16_t* in, size_t inRowValues, int32_t height, const PairTaps& taps, uint8_t* out,
                  size_t outRowValues) {
    const __m128i spread = _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
    const __m128i round = _mm_set1_epi32(kRoundSecond);
    const int32_t width = static_cast<int32_t>(taps.first.size());
    for (int32_t y = 0; y < height; ++y) {
        const int16_t* row = in + inRowValues * static_cast<size_t>(y);
        uint8_t* target = out + outRowValues * static_cast<size_t>(y);
        for (int32_t x = 0; x < width; ++x) {
            const int16_t* pixel = row + 3 * static_cast<size_t>(taps.first[x]);
            const int16_t* w = taps.weights.data() + taps.offset[x];
            __m128i sum = round;
            for (int32_t k = 0; k < taps.pairs[x]; ++k, pixel += 6, w += 8) {
                const __m128i two = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel)), spread);
                sum = _mm_add_epi32(sum, _mm_madd_epi16(two, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))));
            }
            sum = _mm_srai_epi32(sum, kSecondPassShift);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
            const auto rgb = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
            target[3 * x] = static_cast<uint8_t>(rgb);
            target[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
            target[3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
        }
    }
}

}  // namespace

bool resizePicture(const RgbImage& source, int32_t width, int32_t height, RgbImage& target) {
    if (width <= 0 || height <= 0 || source.empty()) return false;
    const Taps vertical = tapsFor(source.height, height);
    const PairTaps horizontal = pairTaps(tapsFor(source.width, width));
    RgbImage result(width, height);
    // Vertical first, at the source's width: that pass vectorises whatever the sizes. The
    // picture goes through in bands of output rows, so the intermediate stays small (in
    // the cache, and a small part of a publish's memory).
    const size_t rowValues = static_cast<size_t>(source.width) * 3;
    const int32_t bandRows = std::clamp<int32_t>(static_cast<int32_t>(kBandValues / rowValues), 1, height);
    std::vector<int16_t> between(rowValues * static_cast<size_t>(bandRows) + kPaddingValues);
    const size_t outRowValues = static_cast<size_t>(result.stride) * 3;
    for (int32_t top = 0; top < height; top += bandRows) {
        const int32_t rows = std::min(bandRows, height - top);
        resampleColumns(reinterpret_cast<const uint8_t*>(source.pixels), static_cast<size_t>(source.stride) * 3,
                        rowValues, vertical, top, rows, between.data());
        resampleRows(between.data(), rowValues, rows, horizontal,
                     reinterpret_cast<uint8_t*>(result.pixels) + outRowValues * static_cast<size_t>(top), outRowValues);
    }
    target = std::move(result);
    return true;
}

}  // namespace Vortiq
