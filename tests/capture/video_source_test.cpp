/*
 * Tests how VideoSource hands grabbed frames to a viewer, using a source that paints frame k as a
 * uniform grey of value k and fails to grab on request. Each test builds its own source on a
 * manual clock that starts at 50000 ms, with a recording message sink as the viewer and a
 * temporary data root for settings and saved pictures. The tests cover the settings read at
 * construction, pacing by the refresh period, holding frames until the viewer is ready, a viewer
 * that is no longer alive, the base setFrameSize, frames the engine still holds copies of, and the
 * error codes written to the settings.
 */
#include "capture/video_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/message_sink.h"
#include "core/settings.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using rotalux::ManualClock;
using rotalux::RecordingMessageSink;
using rotalux::Rgb8;
using rotalux::WM_NEW_PREVIEW_FRAME;

// Frame k is plain grey k; grabbing fails on request.
class CountingSource final : public VideoSource {
public:
    // The frame size is fixed at 8 by 6 before any grab, so width, height and frameSize report it
    // whatever setFrameSize is asked for.
    explicit CountingSource(rotalux::Clock& clock) : VideoSource(7, clock) {
        width_ = 8;
        height_ = 6;
    }
    std::string openFailureHint() override { return {}; }
    bool open() override { return true; }
    bool isReady() override { return true; }
    bool deviceName(std::string& name) override {
        name = "counting";
        return true;
    }
    bool grabFrame() override {
        // The failure test expects this to return false and to leave kErrorNoFrame under
        // VideoSource.Error.
        if (fail) return recordError(kErrorNoFrame);
        RgbImage& frame = beginFrame();
        // Frame k gets grey k; the cast to uint8_t would wrap after 255 grabs, and no test here
        // comes near that.
        auto grey = static_cast<uint8_t>(next++);
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) frame.at(x, y) = {grey, grey, grey};
        // finishFrame's result becomes grabFrame's, and it is also where the handover to the
        // viewer is decided.
        return finishFrame();
    }
    bool savePicture(const std::string& path) override { return saveCurrentFrame(path); }
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override { sizes = {{8, 6}}; }

    int next = 0;
    bool fail = false;
};

// Frames are uniform, so the red channel of the top-left pixel gives the frame's grab index.
uint8_t greyOfFrame(const RgbImage* frame) { return frame->at(0, 0).red; }

class VideoSourceTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    ManualClock clock{50000};
    RecordingMessageSink viewer;
};

TEST_F(VideoSourceTest, ConstructionReadsRefreshPeriodAndKeyFrameMode) {
    struct Case {
        const char* refresh;
        const char* keyFrameSource;
        int32_t expectedRefresh;
        int32_t expectedMode;
    };
    // With nothing set, the refresh period is 100 and the mode is 2; "250" and "1" are taken as
    // given; a negative "-5" becomes 0. The defaults case must run first, because the settings
    // singleton keeps the values later cases store.
    for (const Case& c : {Case{nullptr, nullptr, 100, 2}, Case{"250", "1", 250, 1}, Case{"-5", "2", 0, 2}}) {
        rotalux::Settings& settings = rotalux::Settings::instance();
        if (c.refresh) settings.setString("View", "RefreshPeriod", c.refresh);
        if (c.keyFrameSource) settings.setString("VideoSource", "KeyFrameSource", c.keyFrameSource);
        CountingSource source(clock);
        EXPECT_EQ(source.refreshPeriod(), c.expectedRefresh) << (c.refresh ? c.refresh : "default");
        EXPECT_EQ(source.keyFrameMode(), c.expectedMode);
        EXPECT_EQ(source.state(), 1);
        EXPECT_EQ(source.displayedFrame(), nullptr);
        EXPECT_EQ(source.currentFrame(), nullptr);
    }
}

// Frames at 30 per second (0, 33, 67, 100 ms, ...) with the default refresh period of
// 100 ms: a viewer that always draws at once gets every third frame.
TEST_F(VideoSourceTest, ViewerGetsEveryThirdFrameAtThirtyFramesPerSecond) {
    CountingSource source(clock);
    source.setViewer(&viewer);
    source.setViewerReady();
    std::vector<int> handedOver;
    for (int k = 0; k < 30; ++k) {
        // Times are k*100/3 ms, rounded: 0, 33, 67, 100 and so on. With the 100 ms period, frames
        // 1 and 2 come too soon after frame 0, and frame 3 is handed over.
        clock.set(50000 + static_cast<uint32_t>(std::lround(k * 100.0 / 3)));
        ASSERT_TRUE(source.grabFrame());
        // take returns the queued messages and empties the queue, so exactly one message means
        // this grab handed its frame over.
        if (viewer.take().size() == 1) {
            ASSERT_EQ(source.displayedFrame(), source.currentFrame());
            EXPECT_TRUE(source.frameReady());
            EXPECT_FALSE(source.viewerReady());
            handedOver.push_back(greyOfFrame(source.displayedFrame()));
            // This plays the viewer finishing its drawing; without it no later frame would be
            // handed over.
            source.clearFrameReady();
            source.setViewerReady();
        } else {
            // The newest frame never goes into the buffer the viewer is drawing.
            EXPECT_NE(source.displayedFrame(), source.currentFrame());
        }
    }
    EXPECT_EQ(handedOver, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27}));
}

TEST_F(VideoSourceTest, NothingIsHandedOverUntilTheViewerIsReady) {
    CountingSource source(clock);
    source.setViewer(&viewer);
    for (int k = 0; k < 10; ++k) {
        // 200 ms is well past the refresh period, so only the viewer's readiness holds these
        // frames back.
        clock.advance(200);
        ASSERT_TRUE(source.grabFrame());
    }
    EXPECT_EQ(source.displayedFrame(), nullptr);
    EXPECT_TRUE(viewer.messages().empty());

    source.setViewerReady();
    clock.advance(33);
    ASSERT_TRUE(source.grabFrame());
    ASSERT_NE(source.displayedFrame(), nullptr);
    // Frames 0 to 9 went by while the viewer was not ready, so the first frame handed over is grab
    // 10.
    EXPECT_EQ(greyOfFrame(source.displayedFrame()), 10);
    EXPECT_EQ(viewer.count(WM_NEW_PREVIEW_FRAME), 1u);

    // A slow viewer keeps its frame untouched however many frames arrive meanwhile.
    for (int k = 0; k < 5; ++k) {
        clock.advance(200);
        ASSERT_TRUE(source.grabFrame());
        EXPECT_EQ(greyOfFrame(source.displayedFrame()), 10);
    }
    EXPECT_EQ(viewer.count(WM_NEW_PREVIEW_FRAME), 1u);
}

TEST_F(VideoSourceTest, DeadViewerGetsNoMessageButTheFrameIsHandedOver) {
    CountingSource source(clock);
    source.setViewer(&viewer);
    // The handover still happens, but a viewer that is not alive gets no message.
    viewer.setAlive(false);
    source.setViewerReady();
    clock.advance(1000);
    ASSERT_TRUE(source.grabFrame());
    EXPECT_TRUE(viewer.messages().empty());
    EXPECT_EQ(source.displayedFrame(), source.currentFrame());
    EXPECT_TRUE(source.frameReady());
    EXPECT_FALSE(source.viewerReady());
}

TEST_F(VideoSourceTest, BaseSetFrameSizeAgreesAndChangesNothing) {
    CountingSource source(clock);
    // It reports success for a size it never applies.
    EXPECT_TRUE(source.setFrameSize(1920, 1080));
    EXPECT_EQ(source.frameSize(), std::make_pair(8, 6));
    EXPECT_EQ(source.width(), 8);
    EXPECT_EQ(source.height(), 6);
}

// The engine keeps shared copies of frames as references; the source must not paint the
// next frame into pixels such a copy still holds.
TEST_F(VideoSourceTest, FrameSharedByTheEngineKeepsItsPixels) {
    CountingSource source(clock);
    ASSERT_TRUE(source.grabFrame());
    // This copy shares its pixels with the source's frame, and the four grabs that follow must not
    // paint over them.
    RgbImage reference = *source.currentFrame();
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(source.grabFrame());
    EXPECT_EQ(reference.at(0, 0), (Rgb8{0, 0, 0}));
    // The fifth grab, numbered from 0, is grey 4.
    EXPECT_EQ(greyOfFrame(source.currentFrame()), 4);
}

TEST_F(VideoSourceTest, FailuresAreRecordedInTheSettingsFile) {
    rotalux::Settings& settings = rotalux::Settings::instance();
    CountingSource source(clock);
    source.fail = true;
    EXPECT_FALSE(source.grabFrame());
    EXPECT_EQ(settings.getInt("VideoSource", "Error", 0), VideoSource::kErrorNoFrame);

    source.fail = false;
    ASSERT_TRUE(source.grabFrame());
    // The failed save replaces the stored kErrorNoFrame, so the key holds only the latest failure.
    EXPECT_FALSE(source.savePicture(root.file("no such folder/keyframe_000001.JPG")));
    EXPECT_EQ(settings.getInt("VideoSource", "Error", 0), VideoSource::kErrorSavePicture);
    EXPECT_TRUE(source.savePicture(root.file("keyframe_000001.JPG")));
}

}  // namespace
}  // namespace Vortiq
