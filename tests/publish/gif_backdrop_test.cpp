// The GIF of a turn filmed with camera noise and flickering light: the backdrop is drawn
// once and stays (no shimmer), the noise costs few bytes, the moving object is still drawn.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <cmath>
#include <random>
#include <vector>

#include "publish/gif_backdrop.h"
#include "publish/gif_encoder.h"

namespace {

using rotalux::Rgb8;
using rotalux::RgbImage;
using namespace Vortiq;

constexpr int32_t kWidth = 240, kHeight = 160, kFrames = 24;
constexpr int32_t kBlockSide = 40, kBlockTop = 60;

int32_t blockLeft(int f) { return 10 + f * 7; }

bool inBlockPath(int32_t x, int32_t y) {
    return y >= kBlockTop - 2 && y < kBlockTop + kBlockSide + 2 && x >= blockLeft(0) - 2 &&
           x < blockLeft(kFrames - 1) + kBlockSide + 2;
}

double lightOf(int f) { return 1.0 + 0.02 * std::sin(f * 0.5); }

// A backdrop gradient and a textured block that moves across it; with camera noise the
// pixels get +-3 levels of noise and the light a 2 % flicker.
std::vector<RgbImage> turnFrames(bool cameraNoise) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-3, 3);
    std::vector<RgbImage> frames;
    for (int f = 0; f < kFrames; ++f) {
        RgbImage frame(kWidth, kHeight);
        const double light = cameraNoise ? lightOf(f) : 1.0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool block = x >= blockLeft(f) && x < blockLeft(f) + kBlockSide && y >= kBlockTop &&
                                   y < kBlockTop + kBlockSide;
                double red = 170 + y * 50.0 / kHeight, green = 180 + x * 40.0 / kWidth, blue = 200;
                if (block) {
                    red = 60 + ((x - blockLeft(f)) / 5 % 2) * 120;
                    green = 40 + (y - kBlockTop) * 3;
                    blue = 30;
                }
                auto level = [&](double v) {
                    return static_cast<uint8_t>(std::clamp(std::lround(v * light + (cameraNoise ? noise(random) : 0)), 0L, 255L));
                };
                frame.at(x, y) = Rgb8{level(red), level(green), level(blue)};
            }
        frames.push_back(frame);
    }
    return frames;
}

std::vector<RgbImage> decode(const std::vector<uint8_t>& bytes) {
    Magick::Blob blob(bytes.data(), bytes.size());
    std::vector<Magick::Image> layers, frames;
    Magick::readImages(&layers, blob);
    Magick::coalesceImages(&frames, layers.begin(), layers.end());
    std::vector<RgbImage> out;
    for (Magick::Image& frame : frames) {
        RgbImage image(static_cast<int32_t>(frame.columns()), static_cast<int32_t>(frame.rows()));
        frame.write(0, 0, frame.columns(), frame.rows(), "RGB", Magick::CharPixel, image.pixels);
        out.push_back(image);
    }
    return out;
}

int distance(Rgb8 a, Rgb8 b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

TEST(GifBackdropTest, MeasuresTheLightOfEachFrameAndTheNoise) {
    const std::vector<RgbImage> noisy = turnFrames(true);
    const GifBackdrop measured(noisy, 3);
    ASSERT_EQ(measured.gains().size(), size_t{kFrames});
    // The light relative to the median frame: the flicker's shape, up to a common factor.
    const double scale = measured.gains()[0] / lightOf(0);
    for (int f = 0; f < kFrames; ++f) EXPECT_NEAR(measured.gains()[f], lightOf(f) * scale, 0.004) << "frame " << f;
    // +-3 uniform noise is a standard deviation of 2 levels.
    EXPECT_GT(measured.noise(), 1.2);
    EXPECT_LT(measured.noise(), 3.0);

    const GifBackdrop clean(turnFrames(false), 3);
    EXPECT_LT(clean.noise(), 0.5);
    EXPECT_EQ(clean.tolerance(), 3);

    // Frames that differ everywhere by far more than a camera's noise are content: they
    // keep their own pixels instead of being averaged into one picture.
    std::mt19937 random(5);
    std::vector<RgbImage> busy;
    for (int f = 0; f < 8; ++f) {
        RgbImage frame(64, 48);
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                frame.at(x, y) = Rgb8{static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256),
                                      static_cast<uint8_t>(random() % 256)};
        busy.push_back(frame);
    }
    const GifBackdrop content(busy, 3);
    EXPECT_LE(content.tolerance(), 24);
    RgbImage drawn;
    int kept = 0;
    for (size_t f = 0; f < busy.size(); ++f) {
        content.target(f, drawn);
        for (int32_t y = 0; y < drawn.height; ++y)
            for (int32_t x = 0; x < drawn.width; ++x) kept += drawn.at(x, y) == busy[f].at(x, y);
    }
    EXPECT_GT(kept, static_cast<int>(busy.size()) * 64 * 48 * 95 / 100);
}

TEST(GifBackdropTest, NoisyFlickeringTurnKeepsItsBackdropStillAndSmall) {
    std::vector<uint8_t> clean, noisy;
    ASSERT_TRUE(encodeAnimatedGif(turnFrames(false), GifEncoding{}, clean).ok);
    const std::vector<RgbImage> truth = turnFrames(true);
    ASSERT_TRUE(encodeAnimatedGif(truth, GifEncoding{}, noisy).ok);
    // The noise left on the moving block and in the steady colours costs some bytes; drawn
    // as it came, the noise made the file almost ten times the clean one's size.
    EXPECT_LT(noisy.size(), clean.size() * 3) << "clean " << clean.size() << " noisy " << noisy.size();

    const std::vector<RgbImage> shown = decode(noisy);
    ASSERT_EQ(shown.size(), size_t{kFrames});
    int64_t moved = 0, error = 0, backdrop = 0;
    for (int f = 0; f < kFrames; ++f)
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                if (inBlockPath(x, y)) continue;
                ++backdrop;
                moved += f > 0 && shown[f].at(x, y) != shown[f - 1].at(x, y);
                error += distance(shown[f].at(x, y), truth[f].at(x, y));
            }
    EXPECT_EQ(moved, 0) << "backdrop pixels redrawn";
    // Off by the noise and half the flicker at most, on average.
    EXPECT_LT(static_cast<double>(error) / backdrop / 3, 4.0);

    // The block is drawn where it is in every frame.
    for (int f = 0; f < kFrames; ++f) {
        int64_t blockError = 0;
        for (int32_t y = kBlockTop; y < kBlockTop + kBlockSide; ++y)
            for (int32_t x = blockLeft(f); x < blockLeft(f) + kBlockSide; ++x)
                blockError += distance(shown[f].at(x, y), truth[f].at(x, y));
        EXPECT_LT(static_cast<double>(blockError) / (kBlockSide * kBlockSide * 3), 8.0) << "frame " << f;
    }
}

}  // namespace
