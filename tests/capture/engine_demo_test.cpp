// End to end: the engine records whole turns of the demo turntable, whose true period and
// angle are known for every frame, on a manual clock.

#include <gtest/gtest.h>

#include <unistd.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/demo_turntable_scene.h"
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

DemoTurntableParameters stepper(double flicker = 0.02) {
    DemoTurntableParameters p;
    p.flickerAmplitude = flicker;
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
                      DemoCase{"Stepper", stepper(), 36000, true, 1.0 / 24},
                      DemoCase{"StepperUnderFourPercentFlicker", stepper(0.04), 36000, true, 1.0 / 24}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs one turn of source on the engine with the stored period; the turn-finished message.
struct TurnOutcome {
    bool finished = false;
    bool measured = false;
    int32_t period = 0;
};

TurnOutcome recordOneTurn(VideoSource& source, Settings& settings, ManualClock& clock, TimedSink& sink) {
    TurnOutcome outcome;
    auto engine = std::make_unique<System>(&sink, settings, clock);
    engine->pause();
    engine->attachSource(&source);
    engine->requestNewSequence();
    if (!eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 1; })) return outcome;
    engine->requestStartRecording();
    eventually([&] { return sink.count(WM_TURN_FINISHED) == 1 || sink.count(WM_VIDEO_SOURCE_FAILED); });
    engine->pause();
    if (sink.count(WM_TURN_FINISHED) != 1) return outcome;
    const TimedMessage finished = sink.of(WM_TURN_FINISHED).at(0);
    outcome.finished = true;
    outcome.measured = finished.wParam == 0;
    outcome.period = static_cast<int32_t>(finished.lParam);
    return outcome;
}

// A period typed far from the truth, never measured: the turn is measured within 1 % or
// times out, and a timed-out turn stores nothing. Views a third of a turn on, or a later
// return, are never taken for the first return.
class StoredPeriodTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(StoredPeriodTest, MeasuresTheTruePeriodOrTimesOut) {
    rotalux::test::TempDataRoot root;
    Settings& settings = Settings::instance();
    settings.setInt("Turn", "Period", GetParam());
    ManualClock clock{10000};
    TimedSink sink{clock};
    DemoTurntableSource source(continuous(3, 0.02), clock);
    const TurnOutcome outcome = recordOneTurn(source, settings, clock, sink);
    ASSERT_TRUE(outcome.finished);
    const double truth = source.scene().turnPeriodMs();
    if (outcome.measured) {
        EXPECT_NEAR(outcome.period, truth, truth * 0.01);
        EXPECT_EQ(settings.getInt("Turn", "Period", 0), outcome.period);
    } else {
        EXPECT_EQ(settings.getInt("Turn", "Period", 0), GetParam()) << "a timed-out turn stores nothing";
        EXPECT_FALSE(settings.getBool("Turn", "PeriodMeasured", false));
    }
    std::printf("stored %d ms: %s, period %d ms\n", GetParam(), outcome.measured ? "measured" : "timed out",
                outcome.period);
}

INSTANTIATE_TEST_SUITE_P(TrueTwentySeconds, StoredPeriodTest,
                         ::testing::Values(8000, 12000, 15000, 18000, 25000, 40000, 120000),
                         [](const auto& info) { return std::to_string(info.param / 1000) + "s"; });

// The demo turntable with sensor noise and a 4 % flicker, written to a Motion JPEG video
// and played back frame by frame: the codec's losses differ from frame to frame.
TEST(LossyVideoTurn, IsMeasuredWithinOnePercent) {
    rotalux::test::TempDataRoot root;
    const std::string path = (std::filesystem::temp_directory_path() / ("rotalux-turn-" + std::to_string(::getpid()) + ".avi")).string();
    DemoTurntableParameters p = continuous(3, 0.04);
    p.flickerPeriodMs = 7000;
    DemoTurntableScene scene(p);
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    constexpr int kFrames = 30 * 33;  // the lead-in, a turn and the decision after it
    {
        cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 1000.0 / 33,
                               cv::Size(kWidth, kHeight));
        ASSERT_TRUE(writer.isOpened());
        RgbImage rendered(kWidth, kHeight);
        cv::Mat bgr(kHeight, kWidth, CV_8UC3);
        for (int k = 0; k < kFrames; ++k) {
            scene.render(static_cast<uint32_t>(k) * 33, rendered);
            cv::Mat rgb(kHeight, kWidth, CV_8UC3, rendered.pixels, static_cast<size_t>(rendered.stride) * 3);
            cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
            writer.write(bgr);
        }
    }
    cv::VideoCapture reader(path, cv::CAP_FFMPEG);
    ASSERT_TRUE(reader.isOpened());
    Settings& settings = Settings::instance();
    settings.setInt("Turn", "Period", 20000);
    ManualClock clock{10000};
    TimedSink sink{clock};
    int decoded = 0;
    cv::Mat bgr;
    cv::Mat rgb;
    // Grabs move the clock 33 ms each and play the video from its first frame on.
    test::ScriptedSource source(kWidth, kHeight, clock, [&](uint32_t, RgbImage& frame) {
        if (decoded < kFrames && reader.read(bgr)) ++decoded;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        for (int y = 0; y < kHeight; ++y) std::memcpy(frame.row(y), rgb.ptr(y), kWidth * 3);
    });
    const TurnOutcome outcome = recordOneTurn(source, settings, clock, sink);
    std::filesystem::remove(path);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.measured);
    EXPECT_NEAR(outcome.period, scene.turnPeriodMs(), scene.turnPeriodMs() * 0.01);
}

}  // namespace
}  // namespace Vortiq
