#include "capture/demo_turntable_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture/frame_analyser.h"
#include "codecs/picture_codecs.h"
#include "core/message_sink.h"
#include "core/settings.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using rotalux::ByteImage;
using rotalux::ManualClock;

// The engine's own question with its default block size and threshold: did anything change?
bool changed(const RgbImage& a, const RgbImage& b) {
    ByteImage map(a.width, a.height);
    FrameAnalyser::differenceMap(a, b, map);
    return !FrameAnalyser::isUnchanged(map, 15, 25);
}

class DemoTurntableTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    ManualClock clock{5000};

    static DemoTurntableParameters quiet() {
        DemoTurntableParameters p;
        p.periodMs = 12000;
        p.leadInMs = 1000;
        return p;
    }
    static RgbImage renderAt(DemoTurntableScene& scene, uint32_t ms) {
        RgbImage frame(640, 480);
        scene.render(ms, frame);
        return frame;
    }
    // Frames grabbed from a source, copied out of its buffers.
    static std::vector<RgbImage> grab(DemoTurntableSource& source, int count) {
        std::vector<RgbImage> frames;
        for (int k = 0; k < count; ++k) {
            EXPECT_TRUE(source.grabFrame());
            RgbImage copy(source.width(), source.height());
            rotalux::copy(*source.currentFrame(), copy);
            frames.push_back(std::move(copy));
        }
        return frames;
    }
};

TEST_F(DemoTurntableTest, SameSeedSameFramesOtherSeedOtherNoise) {
    DemoTurntableParameters p = quiet();
    p.hands = {{1200, 2000, ImageEdge::Right}};
    ManualClock otherClock{5000}, thirdClock{5000};
    DemoTurntableSource first(p, clock), second(p, otherClock);
    p.seed = 2;
    DemoTurntableSource reseeded(p, thirdClock);
    auto a = grab(first, 50), b = grab(second, 50), c = grab(reseeded, 50);
    for (size_t k = 0; k < a.size(); k += 7) {
        EXPECT_TRUE(rotalux::test::sameImage(a[k], b[k])) << "frame " << k;
        EXPECT_FALSE(rotalux::test::sameImage(a[k], c[k])) << "frame " << k;
    }
}

// Each grab on a manual clock moves time by one frame interval; time moved elsewhere skips
// frames, so a frame always shows the scene at (about) the clock's time.
TEST_F(DemoTurntableTest, GrabsFollowTheClock) {
    DemoTurntableSource source(quiet(), clock);
    EXPECT_EQ(source.startedAtMs(), 5000u);
    EXPECT_EQ(source.turningFromMs(), 6000u);
    for (uint32_t k = 0; k < 5; ++k) {
        ASSERT_TRUE(source.grabFrame());
        EXPECT_EQ(clock.nowMs(), 5000 + 33 * k);
        EXPECT_EQ(source.currentFrameTimeMs(), 33 * k);
    }
    clock.advance(1000);
    ASSERT_TRUE(source.grabFrame());
    // 1132 ms after the start: the frame due last (34 x 33 ms) comes at once.
    EXPECT_EQ(source.currentFrameTimeMs(), 1122u);
    EXPECT_EQ(clock.nowMs(), 5000u + 1132u);
    ASSERT_TRUE(source.grabFrame());
    EXPECT_EQ(source.currentFrameTimeMs(), 1155u);
    EXPECT_EQ(clock.nowMs(), 5000u + 1155u);
    EXPECT_DOUBLE_EQ(source.turnsAtClockMs(source.turningFromMs() + 12000), 1.0);
    EXPECT_DOUBLE_EQ(source.turnsAtClockMs(source.turningFromMs() - 1), 0.0);
}

// The engine starts a turn at the first changed picture: the lead-in must look still to it
// (noise and flicker alone), the turning table must not.
TEST_F(DemoTurntableTest, StillDuringTheLeadInChangingWhileTurning) {
    DemoTurntableSource source(quiet(), clock);
    auto frames = grab(source, 60);  // 0 to 1947 ms; turning from 1000 ms
    for (size_t k = 1; k < frames.size(); ++k) {
        uint32_t ms = 33 * static_cast<uint32_t>(k);
        if (ms < 1000) {
            EXPECT_FALSE(changed(frames[k], frames[0])) << ms << " ms";
        } else if (ms > 1200) {
            EXPECT_TRUE(changed(frames[k], frames[k - 3])) << ms << " ms";
        }
    }
}

// After one period the object shows its starting view again, closer to it than the views
// around it and the views of the rest of the turn (the flicker of the light narrows the
// margin but keeps the order).
TEST_F(DemoTurntableTest, OnePeriodLaterTheStartingViewReturns) {
    const uint32_t start = 1000, period = 12000;
    struct Case {
        double flicker;
        double margin;  // how many times more different the other views are at least
    };
    for (const Case& c : {Case{0.0, 2.0}, Case{0.02, 1.1}}) {
        SCOPED_TRACE("flicker " + std::to_string(c.flicker));
        DemoTurntableParameters p = quiet();
        p.flickerAmplitude = c.flicker;
        DemoTurntableScene scene(p);
        RgbImage first = renderAt(scene, start);
        RgbImage again = renderAt(scene, start + period);
        EXPECT_FALSE(changed(again, first));
        long double back = FrameAnalyser::totalDifference(again, first);
        for (uint32_t offset : {period / 2, period * 3 / 4, period - 600, period - 200, period + 200, period + 600}) {
            RgbImage other = renderAt(scene, start + offset);
            EXPECT_GT(FrameAnalyser::totalDifference(other, first), c.margin * back) << offset << " ms";
        }
    }
}

TEST_F(DemoTurntableTest, StepperRestsBetweenSteps) {
    DemoTurntableParameters p = quiet();
    p.stepper = true;
    p.stepsPerTurn = 8;
    p.stepMoveMs = 400;
    p.stepStopMs = 1600;
    DemoTurntableScene scene(p);
    EXPECT_EQ(scene.turnPeriodMs(), 16000u);
    // The second step moves from 3000 to 3400 ms after the start and rests until 5000.
    EXPECT_DOUBLE_EQ(scene.turnsAt(3450), 2.0 / 8);
    EXPECT_FALSE(changed(renderAt(scene, 4900), renderAt(scene, 3450)));
    EXPECT_TRUE(changed(renderAt(scene, 3450), renderAt(scene, 2950)));
    EXPECT_DOUBLE_EQ(scene.turnsAt(1000 + 16000), 1.0);
}

// A turntable turned back by hand and held shows the view it showed at that angle before.
TEST_F(DemoTurntableTest, HeldTurntableShowsTheEarlierViewAgain) {
    DemoTurntableParameters p = quiet();
    const uint32_t earlier = 4000;
    DemoTurntableScene turning(p);
    p.holdFromMs = 9000;
    p.holdTurns = turning.turnsAt(earlier);
    DemoTurntableScene held(p);
    EXPECT_DOUBLE_EQ(held.turnsAt(8999), turning.turnsAt(8999));
    EXPECT_DOUBLE_EQ(held.turnsAt(20000), turning.turnsAt(earlier));
    EXPECT_FALSE(changed(renderAt(held, 9500), renderAt(turning, earlier)));
    EXPECT_FALSE(changed(renderAt(held, 15000), renderAt(held, 9500)));
    EXPECT_TRUE(changed(renderAt(turning, 9500), renderAt(turning, earlier)));
}

// What the engine's hand-recorded sequences rely on: a hand reaching in from an edge is
// found, and the opened lid leaves a still picture different from before.
TEST_F(DemoTurntableTest, HandFromTheEdgeAndOpenedLid) {
    DemoTurntableParameters p = quiet();
    p.leadInMs = 1000000;  // the turntable never turns
    p.hands = {{2000, 2000, ImageEdge::Left}};
    p.lidOpensAtMs = 3000;
    DemoTurntableScene scene(p);
    RgbImage before = renderAt(scene, 1000), withHand = renderAt(scene, 3000), after = renderAt(scene, 5000);
    ByteImage map(640, 480);
    FrameAnalyser::differenceMap(withHand, before, map);
    EXPECT_TRUE(FrameAnalyser::handDetected(map, 15, 25, 30));
    EXPECT_TRUE(changed(after, before));
    EXPECT_FALSE(changed(renderAt(scene, 6000), after));
}

TEST_F(DemoTurntableTest, FrameSizes) {
    DemoTurntableSource source(quiet(), clock);
    rotalux::RecordingMessageSink viewer;
    source.setViewer(&viewer);
    std::vector<std::pair<int32_t, int32_t>> sizes;
    source.supportedFrameSizes(sizes);
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{640, 480}, {1280, 720}}));
    EXPECT_EQ(source.frameSize(), std::make_pair(640, 480));
    EXPECT_FALSE(source.setFrameSize(800, 600));
    EXPECT_EQ(viewer.count(rotalux::WM_VIDEO_SOURCE_ATTACHED), 0u);
    EXPECT_TRUE(source.setFrameSize(1280, 720));
    EXPECT_EQ(viewer.count(rotalux::WM_VIDEO_SOURCE_ATTACHED), 1u);
    ASSERT_TRUE(source.grabFrame());
    EXPECT_EQ(source.currentFrame()->size(), (rotalux::ImageSize{1280, 720}));
}

TEST_F(DemoTurntableTest, PicturesAndFailuresLikeAWebcam) {
    rotalux::Settings& settings = rotalux::Settings::instance();
    DemoTurntableSource source(quiet(), clock);
    std::string name;
    ASSERT_TRUE(source.deviceName(name));
    EXPECT_EQ(name, "演示转盘");
    ASSERT_TRUE(source.grabFrame());
    ASSERT_TRUE(source.savePicture(root.file("keyframe_000000.JPG")));
    RgbImage saved;
    ASSERT_TRUE(rotalux::codecs::loadPicture(root.file("keyframe_000000.JPG"), saved).ok());
    EXPECT_EQ(saved.size(), (rotalux::ImageSize{640, 480}));

    EXPECT_FALSE(source.savePicture(root.file("missing/keyframe_000001.JPG")));
    EXPECT_EQ(settings.getInt("VideoSource", "Error", 0), VideoSource::kErrorSavePicture);

    source.failFromFrame(3);
    EXPECT_TRUE(source.grabFrame());
    EXPECT_TRUE(source.grabFrame());
    EXPECT_FALSE(source.grabFrame());
    EXPECT_FALSE(source.isReady());
    EXPECT_EQ(settings.getInt("VideoSource", "Error", 0), VideoSource::kErrorNoFrame);
}

}  // namespace
}  // namespace Vortiq
