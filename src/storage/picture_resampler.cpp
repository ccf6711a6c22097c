#include "storage/picture_resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vortiq {

using rotalux::RgbImage;

namespace {

// Weights are fixed point with 14 fraction bits; the first pass keeps 6 bits of fraction in
// its 16-bit intermediate (at most 255 << 6), so rounding to 8 bits happens once, at the end.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kIntermediateBits = 6;
constexpr int kFirstPassShift = kWeightBits - kIntermediateBits;
constexpr int kSecondPassShift = kWeightBits + kIntermediateBits;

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

// Area coverage: target pixel t covers source interval [t * scale, (t + 1) * scale).
Taps areaTaps(int32_t sourceSize, int32_t targetSize) {
    Taps taps;
    double scale = static_cast<double>(sourceSize) / targetSize;
    std::vector<double> raw;
    for (int32_t t = 0; t < targetSize; ++t) {
        double begin = t * scale;
        double end = std::min<double>((t + 1) * scale, sourceSize);
        int32_t first = static_cast<int32_t>(std::floor(begin));
        int32_t last = std::min<int32_t>(static_cast<int32_t>(std::ceil(end)) - 1, sourceSize - 1);
        raw.clear();
        for (int32_t s = first; s <= last; ++s) {
            double cover = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            raw.push_back(std::max(cover, 0.0));
        }
        appendQuantised(taps, first, raw);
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
    return sourceSize >= targetSize ? areaTaps(sourceSize, targetSize) : linearTaps(sourceSize, targetSize);
}

// A plane of interleaved RGB values, row after row.
template <typename T>
struct Plane {
    const T* values;
    size_t rowValues;  // distance between rows, in values
    int32_t width;     // in pixels
    int32_t height;
};

template <typename Out>
Out narrow(int32_t value, int shift) {
    int32_t rounded = (value + (1 << (shift - 1))) >> shift;
    if constexpr (sizeof(Out) == 1) return static_cast<Out>(std::clamp(rounded, 0, 255));
    return static_cast<Out>(rounded);
}

// Resamples along x; out holds width * 3 values per row.
template <typename In, typename Out>
void resampleRows(const Plane<In>& in, const Taps& taps, int32_t width, int shift, Out* out, size_t outRowValues) {
    for (int32_t y = 0; y < in.height; ++y) {
        const In* row = in.values + in.rowValues * y;
        Out* target = out + outRowValues * y;
        for (int32_t x = 0; x < width; ++x) {
            const In* pixel = row + 3 * taps.first[x];
            const int32_t* w = taps.weights.data() + taps.offset[x];
            int32_t r = 0, g = 0, b = 0;
            for (int32_t k = 0; k < taps.count[x]; ++k, pixel += 3) {
                r += w[k] * pixel[0];
                g += w[k] * pixel[1];
                b += w[k] * pixel[2];
            }
            target[3 * x] = narrow<Out>(r, shift);
            target[3 * x + 1] = narrow<Out>(g, shift);
            target[3 * x + 2] = narrow<Out>(b, shift);
        }
    }
}

// Resamples along y; the inner loops run over whole rows so they vectorise.
template <typename In, typename Out>
void resampleColumns(const Plane<In>& in, const Taps& taps, int32_t height, int shift, Out* out, size_t outRowValues) {
    const size_t values = static_cast<size_t>(in.width) * 3;
    std::vector<int32_t> sum(values);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        const int32_t* w = taps.weights.data() + taps.offset[y];
        for (int32_t k = 0; k < taps.count[y]; ++k) {
            const In* row = in.values + in.rowValues * (taps.first[y] + k);
            const int32_t weight = w[k];
            for (size_t i = 0; i < values; ++i) sum[i] += weight * row[i];
        }
        Out* target = out + outRowValues * y;
        for (size_t i = 0; i < values; ++i) target[i] = narrow<Out>(sum[i], shift);
    }
}

}  // namespace

bool resizePicture(const RgbImage& source, int32_t width, int32_t height, RgbImage& target) {
    if (width <= 0 || height <= 0 || source.empty()) return false;
    const Taps horizontal = tapsFor(source.width, width);
    const Taps vertical = tapsFor(source.height, height);
    const Plane<uint8_t> input{reinterpret_cast<const uint8_t*>(source.pixels), static_cast<size_t>(source.stride) * 3,
                               source.width, source.height};
    RgbImage result(width, height);
    uint8_t* output = reinterpret_cast<uint8_t*>(result.pixels);
    const size_t outputRowValues = static_cast<size_t>(result.stride) * 3;
    std::vector<uint16_t> between;
    // The first pass goes along the axis that shrinks the picture more, so the second,
    // scalar horizontal pass or the vectorised vertical pass touches fewer values.
    if (static_cast<int64_t>(height) * source.width <= static_cast<int64_t>(width) * source.height) {
        const size_t rowValues = static_cast<size_t>(source.width) * 3;
        between.resize(rowValues * height);
        resampleColumns(input, vertical, height, kFirstPassShift, between.data(), rowValues);
        resampleRows(Plane<uint16_t>{between.data(), rowValues, source.width, height}, horizontal, width,
                     kSecondPassShift, output, outputRowValues);
    } else {
        const size_t rowValues = static_cast<size_t>(width) * 3;
        between.resize(rowValues * source.height);
        resampleRows(input, horizontal, width, kFirstPassShift, between.data(), rowValues);
        resampleColumns(Plane<uint16_t>{between.data(), rowValues, width, source.height}, vertical, height,
                        kSecondPassShift, output, outputRowValues);
    }
    target = std::move(result);
    return true;
}

}  // namespace Vortiq
