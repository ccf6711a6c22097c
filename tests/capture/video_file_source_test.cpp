#include "capture/video_file_source.h"

#include <gtest/gtest.h>

#include "capture/test_videos.h"
#include "core/message_sink.h"
#include "core/settings.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using rotalux::ManualClock;

class VideoFileSourceTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    ManualClock clock{1000};
    std::string file = root.file("turn.avi");

    void SetUp() override { ASSERT_TRUE(test::writeVideo(file, 20, test::paintFrameNumber, 25)); }
};

// On a manual clock every grab moves time on by one frame interval (40 ms at 25 frames per
// second), and the frames come in order; the end of the file is not a failure.
TEST_F(VideoFileSourceTest, PlaysEveryFrameAtTheFileRateThenEnds) {
    VideoFileSource source(file, clock);
    ASSERT_TRUE(source.isReady());
    EXPECT_EQ(source.frameSize(), std::make_pair(test::kVideoWidth, test::kVideoHeight));
    EXPECT_DOUBLE_EQ(source.frameIntervalMs(), 40);
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(source.grabFrame()) << k;
        EXPECT_EQ(clock.nowMs(), 1000u + 40u * k);
        EXPECT_EQ(source.currentFrameIndex(), k);
        EXPECT_EQ(test::frameNumberOf(*source.currentFrame()), k);
    }
    EXPECT_FALSE(source.hasEnded());
    EXPECT_FALSE(source.grabFrame());
    EXPECT_TRUE(source.hasEnded());
    EXPECT_FALSE(source.isReady());
    EXPECT_EQ(rotalux::Settings::instance().getInt("VideoSource", "Error", 0), 0);
}

// Time that passes elsewhere (a slow engine) skips frames, as a live camera would drop them.
TEST_F(VideoFileSourceTest, FramesMissedWhileBusyAreSkipped) {
    VideoFileSource source(file, clock);
    ASSERT_TRUE(source.grabFrame());
    clock.advance(200);
    ASSERT_TRUE(source.grabFrame());
    EXPECT_EQ(source.currentFrameIndex(), 5);
    EXPECT_EQ(test::frameNumberOf(*source.currentFrame()), 5);
    ASSERT_TRUE(source.grabFrame());
    EXPECT_EQ(source.currentFrameIndex(), 6);
}

TEST_F(VideoFileSourceTest, UnreadableFileIsNotReady) {
    VideoFileSource source(root.file("missing.avi"), clock);
    EXPECT_FALSE(source.isReady());
    EXPECT_FALSE(source.grabFrame());
    EXPECT_FALSE(source.openFailureHint().empty());
}

TEST_F(VideoFileSourceTest, OnlyTheFileSizeIsOffered) {
    VideoFileSource source(file, clock);
    std::vector<std::pair<int32_t, int32_t>> sizes;
    source.supportedFrameSizes(sizes);
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{test::kVideoWidth, test::kVideoHeight}}));
    EXPECT_TRUE(source.setFrameSize(test::kVideoWidth, test::kVideoHeight));
    EXPECT_FALSE(source.setFrameSize(1280, 720));
    EXPECT_EQ(source.frameSize(), std::make_pair(test::kVideoWidth, test::kVideoHeight));
}

}  // namespace
}  // namespace Vortiq
