#include "publish/gif_backdrop.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vortiq {

using rotalux::Rgb8;
using rotalux::RgbImage;

namespace {

// Noise widths from the median that still count as backdrop.
constexpr double kNoiseWidths = 4.0;
// The widest tolerance the noise can give (RGB distance; four widths of 3.5 grey levels).
constexpr double kMostTolerance = 24.0;
// Pixels sampled per frame for the light level and the noise (every n-th).
constexpr size_t kSampleStep = 7;

int luma(const Rgb8& c) { return 2 * c.red + 5 * c.green + c.blue; }

double median(std::vector<double>& values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

uint8_t clampByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

GifBackdrop::GifBackdrop(const std::vector<RgbImage>& frames, int32_t stillTolerance) : frames_(frames) {
    if (frames.empty() || frames.front().empty()) return;
    width_ = frames.front().width;
    height_ = frames.front().height;
    const size_t area = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    const size_t count = frames.size();
    auto pixel = [&](size_t f, size_t i) {
        return frames[f].row(static_cast<int32_t>(i / static_cast<size_t>(width_)))[i % static_cast<size_t>(width_)];
    };

    // Per-pixel median of every channel over the frames.
    median_.resize(area);
    std::vector<uint8_t> values(count);
    for (size_t i = 0; i < area; ++i) {
        std::array<uint8_t, 3> m{};
        for (int c = 0; c < 3; ++c) {
            for (size_t f = 0; f < count; ++f) {
                const Rgb8 p = pixel(f, i);
                values[f] = c == 0 ? p.red : c == 1 ? p.green : p.blue;
            }
            std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(count / 2), values.end());
            m[static_cast<size_t>(c)] = values[count / 2];
        }
        median_[i] = Rgb8{m[0], m[1], m[2]};
    }

    // Each frame's light level: the median brightness ratio to the median picture over
    // pixels bright enough to tell (the moving object is a minority of the pixels).
    gains_.assign(count, 1.0);
    std::vector<double> ratios, deviations;
    for (size_t f = 0; f < count; ++f) {
        ratios.clear();
        for (size_t i = 0; i < area; i += kSampleStep) {
            const int reference = luma(median_[i]);
            if (reference >= 8 * 32) ratios.push_back(static_cast<double>(luma(pixel(f, i))) / reference);
        }
        if (!ratios.empty()) gains_[f] = median(ratios);
    }
    // The noise: the spread of the light-corrected green channel about the median, as a
    // standard deviation (1.4826 times the median absolute deviation).
    for (size_t f = 0; f < count; ++f)
        for (size_t i = f % kSampleStep; i < area; i += kSampleStep)
            deviations.push_back(std::fabs(pixel(f, i).green / gains_[f] - median_[i].green));
    noise_ = 1.4826 * median(deviations);
    // Spread far beyond any camera's noise is content (frames that really differ), not noise:
    // the tolerance stops growing there, so such frames keep their own pixels.
    const double widths = std::min(kNoiseWidths * noise_ * std::sqrt(3.0), kMostTolerance);
    tolerance_ = std::max(stillTolerance, static_cast<int32_t>(std::ceil(widths)));

    // The steady colour: the mean over the frames in which the pixel is backdrop.
    steady_.resize(area);
    for (size_t i = 0; i < area; ++i) {
        double red = 0, green = 0, blue = 0;
        int n = 0;
        for (size_t f = 0; f < count; ++f) {
            const Rgb8 p = pixel(f, i);
            if (!still(p, gains_[f], i)) continue;
            red += p.red;
            green += p.green;
            blue += p.blue;
            ++n;
        }
        steady_[i] = n == 0 ? median_[i] : Rgb8{clampByte(red / n), clampByte(green / n), clampByte(blue / n)};
    }
}

bool GifBackdrop::still(const Rgb8& colour, double gain, size_t i) const {
    const Rgb8 m = median_[i];
    const double red = colour.red / gain - m.red, green = colour.green / gain - m.green,
                 blue = colour.blue / gain - m.blue;
    return red * red + green * green + blue * blue <= static_cast<double>(tolerance_) * tolerance_;
}

void GifBackdrop::target(size_t f, RgbImage& out) const {
    const RgbImage& frame = frames_[f];
    out.resize(frame.width, frame.height);
    if (median_.empty()) {
        rotalux::copy(frame, out);
        return;
    }
    const double gain = gains_[f];
    for (int32_t y = 0; y < height_; ++y) {
        const Rgb8* row = frame.row(y);
        Rgb8* to = out.row(y);
        for (int32_t x = 0; x < width_; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
            to[x] = still(row[x], gain, i) ? steady_[i] : row[x];
        }
    }
}

}  // namespace Vortiq
