// The resampler against a plain double-precision reference of the same filters, on sizes
// that exercise the fixed-point paths: odd tap counts, pictures narrower than the filter,
// bands of output rows, rows whose length is not a multiple of the vector width, and
// full-range noise whose sharp edges make the filter overshoot below 0 and above 255.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "storage/picture_resampler.h"
#include "support/synthetic_frames.h"

namespace {

using rotalux::Rgb8;
using rotalux::RgbImage;

// Weights of source pixels for one target pixel along one axis, in double precision: a
// three-lobed Lanczos window stretched by the reduction (taps outside the picture dropped,
// the rest normalised) when reducing, linear interpolation between pixel centres otherwise.
std::vector<double> referenceWeights(int32_t source, int32_t target, int32_t t) {
    std::vector<double> weights(source, 0.0);
    double scale = static_cast<double>(source) / target;
    if (source > target) {
        const double pi = std::acos(-1.0);
        auto sinc = [pi](double x) { return x == 0 ? 1.0 : std::sin(pi * x) / (pi * x); };
        double centre = (t + 0.5) * scale, total = 0;
        for (int32_t s = 0; s < source; ++s) {
            double x = (s + 0.5 - centre) / scale;
            weights[s] = std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0;
            total += weights[s];
        }
        for (double& w : weights) w /= total;
    } else {
        double centre = std::clamp((t + 0.5) * scale - 0.5, 0.0, source - 1.0);
        auto left = static_cast<int32_t>(std::floor(centre));
        double fraction = centre - left;
        weights[left] += 1.0 - fraction;
        if (left + 1 < source) weights[left + 1] += fraction;
    }
    return weights;
}

// Each target pixel as one two-dimensional weighted sum over the source, rounded once.
RgbImage referenceResize(const RgbImage& source, int32_t width, int32_t height) {
    using Weights = std::vector<std::pair<int32_t, double>>;  // source index, weight (non-zero only)
    auto axis = [](int32_t sourceSize, int32_t targetSize) {
        std::vector<Weights> all(targetSize);
        for (int32_t t = 0; t < targetSize; ++t) {
            std::vector<double> w = referenceWeights(sourceSize, targetSize, t);
            for (int32_t s = 0; s < sourceSize; ++s)
                if (w[s] != 0) all[t].emplace_back(s, w[s]);
        }
        return all;
    };
    const auto wx = axis(source.width, width), wy = axis(source.height, height);
    RgbImage out(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0;
            for (auto [sy, vertical] : wy[y])
                for (auto [sx, horizontal] : wx[x]) {
                    Rgb8 p = source.at(sx, sy);
                    r += vertical * horizontal * p.red;
                    g += vertical * horizontal * p.green;
                    b += vertical * horizontal * p.blue;
                }
            auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
            out.at(x, y) = Rgb8{byte(r), byte(g), byte(b)};
        }
    }
    return out;
}

int maxDifference(const RgbImage& a, const RgbImage& b) {
    int worst = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            Rgb8 p = a.at(x, y), q = b.at(x, y);
            worst = std::max({worst, std::abs(p.red - q.red), std::abs(p.green - q.green), std::abs(p.blue - q.blue)});
        }
    return worst;
}

TEST(PictureResampler, MatchesTheReferenceForReductionsAndEnlargements) {
    struct Case { int32_t sourceWidth, sourceHeight, width, height; };
    const std::vector<Case> cases = {
        {64, 36, 16, 12},   // uneven reduction in both axes (4 and 3)
        {60, 45, 45, 30},   // fractional reduction (1.333, 1.5)
        {40, 30, 40, 30},   // same size
        {20, 15, 50, 40},   // enlargement in both axes
        {48, 20, 30, 35},   // reduce one axis, enlarge the other
        {7, 5, 1, 1},       // down to one pixel
        {1, 1, 9, 4},       // up from one pixel
        {1921, 1083, 481, 359},  // odd sizes, several bands of rows, about a quarter
        {5, 700, 3, 7},     // narrower than the filter, a strong vertical reduction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x"
                                          << c.height);
        RgbImage source = rotalux::test::makeImage(c.sourceWidth, c.sourceHeight, Rgb8{128, 64, 200});
        rotalux::test::addNoise(source, 7, 127);
        if (c.sourceWidth * c.sourceHeight > 100000) rotalux::test::addNoise(source, 3, 255);
        RgbImage resized;
        ASSERT_TRUE(Vortiq::resizePicture(source, c.width, c.height, resized));
        ASSERT_EQ(resized.size(), (rotalux::ImageSize{c.width, c.height}));
        EXPECT_LE(maxDifference(resized, referenceResize(source, c.width, c.height)), 1);
    }
}

TEST(PictureResampler, KeepsAFlatColourExact) {
    for (Rgb8 colour : {Rgb8{0, 0, 0}, Rgb8{255, 255, 255}, Rgb8{17, 99, 254}}) {
        RgbImage source = rotalux::test::makeImage(1920, 1080, colour);
        RgbImage resized;
        ASSERT_TRUE(Vortiq::resizePicture(source, 960, 720, resized));
        EXPECT_TRUE(rotalux::test::sameImage(rotalux::test::makeImage(960, 720, colour), resized));
    }
}

TEST(PictureResampler, RefusesEmptySizesAndLeavesTheTarget) {
    RgbImage source = rotalux::test::makeImage(10, 10, Rgb8{1, 2, 3});
    RgbImage target = rotalux::test::makeImage(2, 2, Rgb8{9, 9, 9});
    EXPECT_FALSE(Vortiq::resizePicture(source, 0, 10, target));
    EXPECT_FALSE(Vortiq::resizePicture(source, 10, -1, target));
    EXPECT_FALSE(Vortiq::resizePicture(RgbImage{}, 10, 10, target));
    EXPECT_EQ(target.size(), (rotalux::ImageSize{2, 2}));
}

}  // namespace
