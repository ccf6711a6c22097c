// End to end: the engine records whole turns of the demo turntable, whose true period and
// angle are known for every frame, on a manual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/demo_turntable_source.h"
#include "capture/engine_test_support.h"
#include "capture/system.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using namespace rotalux;
using test::eventually;
using test::TimedMessage;
using test::TimedSink;

struct DemoCase {
    const char* name;
    DemoTurntableParameters scene;
    int32_t storedPeriod;
    bool keyFramesWhenStill;
    double firstViewTurns;  // where the first key frame may show the turntable, at most
};

DemoTurntableParameters continuous(int32_t noise, double flicker) {
    DemoTurntableParameters p;
    p.periodMs = 20000;
    p.noiseAmplitude = noise;
    p.flickerAmplitude = flicker;
    return p;
}

DemoTurntableParameters stepper() {
    DemoTurntableParameters p;
    p.stepper = true;
    p.stepsPerTurn = 24;
    p.stepMoveMs = 300;
    p.stepStopMs = 1200;
    return p;
}

class DemoTurnTest : public ::testing::TestWithParam<DemoCase> {
protected:
    rotalux::test::TempDataRoot root;
    Settings& settings = Settings::instance();
    ManualClock clock{10000};
    TimedSink sink{clock};
};

TEST_P(DemoTurnTest, FinishesOneTurnWithThePeriodWithinOnePercent) {
    const DemoCase c = GetParam();
    settings.setInt("Turn", "Period", c.storedPeriod);
    settings.setBool("Turn", "AddTurnKeyFrameStatic", c.keyFramesWhenStill);
    // A stepper rests 1200 ms per step; the view counts as a rest after 800 ms.
    settings.setInt("Turn", "AddTurnKeyFrameStaticTime", 800);

    DemoTurntableSource source(c.scene, clock);
    auto engine = std::make_unique<System>(&sink, settings, clock);
    engine->pause();
    engine->attachSource(&source);
    engine->requestNewSequence();
    ASSERT_TRUE(eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 1; }));
    engine->requestStartRecording();
    ASSERT_TRUE(eventually([&] { return sink.count(WM_TURN_FINISHED) == 1 || sink.count(WM_VIDEO_SOURCE_FAILED); }));
    engine->pause();

    const TimedMessage finished = sink.of(WM_TURN_FINISHED).at(0);
    const double truth = source.scene().turnPeriodMs();
    EXPECT_EQ(finished.wParam, 0) << "measured, not timed out";
    EXPECT_NEAR(static_cast<double>(finished.lParam), truth, truth * 0.01);

    // The turn started with the turntable: its first key frame shows the table barely moved
    // (a stepper's at its first rest).
    Sequence* rootSequence = engine->currentSequence();
    ASSERT_NE(rootSequence, nullptr);
    ASSERT_FALSE(rootSequence->keyFrames.empty());
    const uint32_t firstKeyFrameAt = sink.of(WM_KEYFRAME_ADDED).front().atMs;
    EXPECT_GE(firstKeyFrameAt, source.turningFromMs());
    EXPECT_LE(source.turnsAtClockMs(firstKeyFrameAt), c.firstViewTurns);

    int inFirstTurn = 0;
    for (const KeyFrame* k : rootSequence->keyFrames) {
        EXPECT_TRUE(std::filesystem::exists(k->picturePath)) << k->picturePath;
        inFirstTurn += k->elapsed < finished.lParam;
    }
    if (c.keyFramesWhenStill) {
        // One key frame per rest of the stepper.
        EXPECT_NEAR(inFirstTurn, c.scene.stepsPerTurn, 1);
    } else {
        EXPECT_NEAR(inFirstTurn, std::ceil(truth / 3000), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoTurnTest,
    ::testing::Values(DemoCase{"Continuous", continuous(0, 0), 20000, false, 0.01},
                      DemoCase{"WithSensorNoiseAndFlicker", continuous(6, 0.04), 20000, false, 0.01},
                      DemoCase{"Stepper", stepper(), 36000, true, 1.0 / 24}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vortiq
