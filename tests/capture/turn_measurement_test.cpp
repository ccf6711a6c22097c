// The turn measurement on its own, frame by frame, with synthetic turntable views: an
// object whose surface pattern scrolls past as it turns, under a changing light.

#include "capture/turn_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace Vortiq {
namespace {

constexpr int32_t kFrameMs = 33;
constexpr double kTwoPi = 6.283185307179586;

struct Scene {
    double periodMs = 20000;       // 0: the object never turns
    double symmetry = 0;           // weight of a pattern that repeats three times per turn
    double drift = 0;              // brightness: +- this fraction, over driftMs
    double driftMs = 13000;
    double whiteBalance = 0;       // red up and blue down by this fraction over one turn
    double brighteningPerSecond = 0;
    uint32_t noiseSeed = 7;
};

// Half the object's surface is seen at a time; rows differ by a fixed shading.
void draw(const Scene& s, int32_t ms, RgbImage& out) {
    const double turns = s.periodMs > 0 ? ms / s.periodMs : 0;
    const double light = (1 + s.drift * std::sin(kTwoPi * ms / s.driftMs + 0.8)) *
                         (1 + s.brighteningPerSecond * ms / 1000.0);
    const double red = 1 + s.whiteBalance * ms / 20000.0;
    const double blue = 1 - s.whiteBalance * ms / 20000.0;
    uint32_t state = s.noiseSeed * 2654435761u + static_cast<uint32_t>(ms) * 40503u + 1;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const double angle = kTwoPi * (turns + 0.5 * x / out.width);
            const double single = 50 * std::sin(angle) + 25 * std::sin(2 * angle + 1);
            const double pattern = s.symmetry > 0 ? s.symmetry * 60 * std::sin(3 * angle) + 12 * std::sin(angle)
                                                  : single;
            const double value = (110 + pattern + 20 * std::cos(0.3 * y)) * light;
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double noise = static_cast<int32_t>(state % 5) - 2;
            auto level = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
            out.at(x, y) = {level(value * red + noise), level(value + noise), level(value * blue + noise)};
        }
}

struct Outcome {
    bool measured = false;
    int32_t endedAt = -1;
    int32_t estimate1 = 0;
    int32_t estimate2 = 0;
    int32_t period = 0;
};

// Feeds frames as the engine does until the measurement decides or times out.
Outcome measure(const Scene& scene, int32_t storedPeriod, int32_t tolerance = 5000) {
    TurnMeasurement turn;
    turn.start(TurnTiming::of(storedPeriod, tolerance, 5000));
    RgbImage frame(96, 24);
    Outcome o;
    for (int32_t ms = 0; ms < 4 * storedPeriod; ms += kFrameMs) {
        draw(scene, ms, frame);
        const TurnMeasurement::Step step = turn.addFrame(frame, ms);
        if (step == TurnMeasurement::Step::turning) continue;
        o.measured = step == TurnMeasurement::Step::decided || turn.estimatesAgree();
        o.endedAt = ms;
        break;
    }
    o.estimate1 = turn.estimate1();
    o.estimate2 = turn.estimate2();
    o.period = turn.periodAfter(o.measured);
    return o;
}

struct Case {
    const char* name;
    Scene scene;
    int32_t storedPeriod;
    bool measured;
};

class TurnMeasurementTest : public ::testing::TestWithParam<Case> {};

TEST_P(TurnMeasurementTest, MeasuresTheTrueReturnOrTimesOut) {
    const Case c = GetParam();
    const Outcome o = measure(c.scene, c.storedPeriod);
    ASSERT_GE(o.endedAt, 0) << "the turn never ended";
    EXPECT_EQ(o.measured, c.measured) << "t1 " << o.estimate1 << ", t2 " << o.estimate2;
    if (c.measured) {
        // Within a frame interval of the true return.
        EXPECT_NEAR(o.estimate1, c.scene.periodMs, kFrameMs);
        EXPECT_NEAR(o.estimate2, c.scene.periodMs, kFrameMs);
        EXPECT_EQ(o.period, (o.estimate1 + o.estimate2) / 2);
    } else {
        // A timed-out turn ends at 1.25 periods and keeps the period in force.
        EXPECT_GE(o.endedAt, c.storedPeriod * 5 / 4);
        EXPECT_EQ(o.period, c.storedPeriod);
    }
}

Scene turning() { return Scene{}; }
Scene withDrift(double amplitude, double ms) {
    Scene s;
    s.drift = amplitude;
    s.driftMs = ms;
    return s;
}
Scene withWhiteBalance(double change) {
    Scene s;
    s.whiteBalance = change;
    return s;
}
Scene threeFold() {
    Scene s;
    s.symmetry = 1;
    return s;
}
Scene still() {
    Scene s;
    s.periodMs = 0;
    return s;
}
Scene brightening() {
    Scene s;
    s.periodMs = 0;
    s.brighteningPerSecond = 0.02;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Turns, TurnMeasurementTest,
    ::testing::Values(
        Case{"SteadyLight", turning(), 20000, true},
        Case{"SixPercentDriftOverThirteenSeconds", withDrift(0.06, 13000), 20000, true},
        Case{"SixPercentDriftOverThreeSeconds", withDrift(0.06, 3000), 20000, true},
        Case{"WhiteBalanceDriftsFivePercent", withWhiteBalance(0.05), 20000, true},
        Case{"StoredPeriodALittleLong", turning(), 24000, true},
        // Views a third of a turn apart look alike but are not the start view.
        Case{"ThreeFoldLookAlikeWithTheStoredPeriodTooShort", threeFold(), 12000, false},
        Case{"ThreeFoldLookAlikeWithTheRightPeriod", threeFold(), 20000, true},
        // Whole turns before the window: the returns inside it are repeats.
        Case{"StoredPeriodSixTimesTooLong", turning(), 120000, false},
        Case{"StillPicture", still(), 20000, false},
        Case{"BrighteningStillPicture", brightening(), 20000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The view comparison ignores a change of the light's level in each channel, and tells
// views of a different pose apart.
TEST(ViewGridTest, MatchesTheLightLevelPerChannelButNotThePose) {
    RgbImage a(96, 24);
    RgbImage b(96, 24);
    RgbImage turned(96, 24);
    Scene s;
    s.noiseSeed = 1;
    draw(s, 0, a);
    Scene tinted = withWhiteBalance(0.1);
    tinted.drift = 0.08;
    tinted.periodMs = 1e12;  // the same pose at any time
    tinted.noiseSeed = 2;
    draw(tinted, 20000, b);
    draw(s, 1000, turned);
    ViewGrid ga, gb, gt;
    ga.build(a);
    gb.build(b);
    gt.build(turned);
    EXPECT_LT(ViewGrid::difference(gb, ga), 2.0) << "the sensor noise alone";
    EXPECT_GT(ViewGrid::difference(gt, ga), 3 * ViewGrid::difference(gb, ga)) << "a second of turn";
    EXPECT_EQ(ViewGrid::difference(ga, ga), 0.0);
    RgbImage other(48, 24);
    ViewGrid go;
    go.build(other);
    EXPECT_TRUE(std::isinf(ViewGrid::difference(go, ga))) << "frames of another size";
}

}  // namespace
}  // namespace Vortiq
