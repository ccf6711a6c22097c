#include "storage/picture_resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vortiq {

using rotalux::RgbImage;

namespace {

// Weights are fixed point with 14 fraction bits; the horizontal pass keeps 6 bits of
// fraction in its 16-bit intermediate, so rounding happens once, at the end.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kIntermediateBits = 6;
constexpr int kHorizontalShift = kWeightBits - kIntermediateBits;
constexpr int kVerticalShift = kWeightBits + kIntermediateBits;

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

// Rows of the source resampled along x into 16-bit values with kIntermediateBits of fraction.
void resampleRows(const RgbImage& source, const Taps& taps, int32_t width, std::vector<uint16_t>& out) {
    const size_t rowValues = static_cast<size_t>(width) * 3;
    out.resize(rowValues * source.height);
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(source.row(y));
        uint16_t* row = out.data() + rowValues * y;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = in + 3 * taps.first[x];
            const int32_t* w = taps.weights.data() + taps.offset[x];
            int32_t r = 0, g = 0, b = 0;
            for (int32_t k = 0; k < taps.count[x]; ++k, pixel += 3) {
                r += w[k] * pixel[0];
                g += w[k] * pixel[1];
                b += w[k] * pixel[2];
            }
            constexpr int32_t half = 1 << (kHorizontalShift - 1);
            row[3 * x] = static_cast<uint16_t>((r + half) >> kHorizontalShift);
            row[3 * x + 1] = static_cast<uint16_t>((g + half) >> kHorizontalShift);
            row[3 * x + 2] = static_cast<uint16_t>((b + half) >> kHorizontalShift);
        }
    }
}

// Combines intermediate rows along y; the inner loops run over whole rows so they vectorise.
void resampleColumns(const std::vector<uint16_t>& rows, const Taps& taps, RgbImage& target) {
    const size_t rowValues = static_cast<size_t>(target.width) * 3;
    std::vector<int32_t> sum(rowValues);
    for (int32_t y = 0; y < target.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        const int32_t* w = taps.weights.data() + taps.offset[y];
        for (int32_t k = 0; k < taps.count[y]; ++k) {
            const uint16_t* in = rows.data() + rowValues * (taps.first[y] + k);
            const int32_t weight = w[k];
            for (size_t i = 0; i < rowValues; ++i) sum[i] += weight * in[i];
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(target.row(y));
        constexpr int32_t half = 1 << (kVerticalShift - 1);
        for (size_t i = 0; i < rowValues; ++i)
            out[i] = static_cast<uint8_t>(std::clamp((sum[i] + half) >> kVerticalShift, 0, 255));
    }
}

}  // namespace

bool resizePicture(const RgbImage& source, int32_t width, int32_t height, RgbImage& target) {
    if (width <= 0 || height <= 0 || source.empty()) return false;
    Taps horizontal = tapsFor(source.width, width);
    Taps vertical = tapsFor(source.height, height);
    std::vector<uint16_t> rows;
    resampleRows(source, horizontal, width, rows);
    RgbImage result(width, height);
    resampleColumns(rows, vertical, result);
    target = std::move(result);
    return true;
}

}  // namespace Vortiq
