// The GIF size-limit loop with a stand-in builder, and the whole save with the limit off
// and unreachable.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "capture/animation.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "publish/size_limit.h"
#include "support/temp_data_root.h"

namespace {

using namespace Vortiq;

// 2 to the 20th bytes, the megabyte used for the limits and file sizes below.
constexpr int64_t kMB = 1048576;

// The next count is trunc(limit / size × frames), and it must be below frames. 3 / 3.2 × 15 =
// 14.06 gives 14, and one byte over 3 MB at 30 frames gives 29. An unreachable limit, a single
// frame or a zero limit gives 0.
TEST(SizeLimitTest, NextRootFrameCount) {
    struct Case {
        int64_t limit, size;
        int32_t frames, expected;
    } cases[] = {
        {3 * kMB, 6 * kMB, 30, 15},                      // half the size, half the frames
        {3 * kMB, static_cast<int64_t>(3.2 * kMB), 15, 14},  // trunc(3 / 3.2 x 15)
        {3 * kMB, 3 * kMB + 1, 30, 29},                  // barely over: at least one fewer
        {100, 10 * kMB, 30, 0},                          // cannot be met
        {3 * kMB, 6 * kMB, 1, 0},
        {0, 6 * kMB, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reducedRootFrameCount(c.limit, c.size, c.frames), c.expected) << c.size << " of " << c.frames;
}

// A builder whose file sizes are given per pass.
struct FakeBuilds {
    // sizes[0] is the file before any reduced pass. fileSize indexes by the number of saves made
    // so far, and at() throws if the loop asks for more sizes than were given.
    std::vector<int64_t> sizes;
    std::vector<int32_t> counts;
    // When set, every save reports failure.
    bool failNext = false;

    SizeLimitSteps steps() {
        SizeLimitSteps s;
        // Both functions capture this, so FakeBuilds must outlive the steps it returns.
        s.saveWithRootFrames = [this](int32_t n) {
            counts.push_back(n);
            return !failNext;
        };
        s.fileSize = [this] { return sizes.at(counts.size()); };
        return s;
    }
};

// 6 MB at 30 frames leads to 15 frames, giving 3.2 MB. That leads to 14 frames, giving 2 MB, which
// fits after two passes.
TEST(SizeLimitTest, SavesAgainWithFewerFramesUntilTheFileFits) {
    FakeBuilds builds{{6 * kMB, static_cast<int64_t>(3.2 * kMB), 2 * kMB}, {}};
    const SizeLimitResult result = limitFileSize(3 * kMB, 30, builds.steps());
    EXPECT_EQ(result.outcome, SizeLimitOutcome::fits);
    EXPECT_EQ(builds.counts, (std::vector<int32_t>{15, 14}));
    EXPECT_EQ(result.rootFrames, 14);
    EXPECT_EQ(result.fileSize, 2 * kMB);
    EXPECT_EQ(result.passes, 2);
}

// 1 / 6 × 6 frames gives 1 frame, which produces 5 MB. 1 / 5 × 1 truncates to 0, so the loop stops
// and keeps that 5 MB, one-frame file.
TEST(SizeLimitTest, AnUnreachableLimitEndsWithTheWarningAndKeepsTheLastFile) {
    FakeBuilds builds{{6 * kMB, 5 * kMB}, {}};
    const SizeLimitResult result = limitFileSize(kMB, 6, builds.steps());
    EXPECT_EQ(result.outcome, SizeLimitOutcome::limitTooSmall);
    EXPECT_EQ(builds.counts, (std::vector<int32_t>{1}));
    EXPECT_EQ(result.rootFrames, 1);
    EXPECT_EQ(result.fileSize, 5 * kMB);
    EXPECT_EQ(result.message, rotalux::loadString(154));
    EXPECT_FALSE(result.message.empty());
}

// The first reduced save fails, so no size is read after it and no further pass is tried.
TEST(SizeLimitTest, AFailedPassEndsTheLoop) {
    FakeBuilds builds{{6 * kMB}, {}, true};
    const SizeLimitResult result = limitFileSize(3 * kMB, 30, builds.steps());
    EXPECT_EQ(result.outcome, SizeLimitOutcome::buildFailed);
    EXPECT_EQ(builds.counts.size(), 1u);
}

TEST(SizeLimitTest, EveryPassIsAnnounced) {
    FakeBuilds builds{{6 * kMB, 4 * kMB, kMB}, {}};
    SizeLimitSteps steps = builds.steps();
    std::vector<int32_t> announced;
    // onPass receives the same counts, in the same order, as the saves.
    steps.onPass = [&](int32_t n) { announced.push_back(n); };
    limitFileSize(3 * kMB, 30, steps);
    EXPECT_EQ(announced, builds.counts);
}

// Eight 160 x 120 frames of a pixel pattern, saved as JPEGs at quality 95 and all selected, in a
// root sequence built on the shared Settings instance.
class GifSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = &rotalux::Settings::instance();
        animation_ = std::make_unique<Animation>(KeyFrameFolders::from(*settings_));
        root_ = &animation_->createRootSequence();
        for (int i = 0; i < 8; ++i) {
            rotalux::RgbImage frame(160, 120);
            for (int32_t y = 0; y < 120; ++y)
                for (int32_t x = 0; x < 160; ++x)  // noise-like content that compresses badly
                    frame.at(x, y) = rotalux::Rgb8{static_cast<uint8_t>((x * 37 + y * 91 + i * 53) % 251),
                                                   static_cast<uint8_t>((x * x + y * 7 + i) % 253),
                                                   static_cast<uint8_t>((x * 11 + y * y * 3 + i * 5) % 241)};
            auto keyFrame = animation_->makeKeyFrame(frame, root_);
            ASSERT_TRUE(rotalux::codecs::saveJpeg(frame, keyFrame->picturePath, 95));
            keyFrame->selected = true;
            animation_->addKeyFrame(std::move(keyFrame));
        }
    }
    int selectedCount() const {
        int n = 0;
        for (const KeyFrame* k : root_->keyFrames) n += k->selected ? 1 : 0;
        return n;
    }

    rotalux::test::TempDataRoot dataRoot_;
    rotalux::Settings* settings_ = nullptr;
    std::unique_ptr<Animation> animation_;
    Sequence* root_ = nullptr;
};

// With the limit off there is a single save of all eight frames, even over a 1000 byte maximum,
// and the selection is unchanged.
TEST_F(GifSaveTest, WithTheLimitOffTheFirstFileStaysWhateverItsSize) {
    settings_->setBool("GIF", "LimitFileSize", false);
    settings_->setInt("GIF", "MaxFileSize", 1000);
    const GifSaveResult result = saveGif(*settings_, *root_, dataRoot_.file("out.gif"));
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.limit.rootFrames, 8);
    EXPECT_GT(std::filesystem::file_size(dataRoot_.file("out.gif")), 1000u);
    EXPECT_EQ(selectedCount(), 8);
}

// Over the limit, result.ok is false, yet the too-large file stays, and all eight frames remain
// selected.
TEST_F(GifSaveTest, AnUnreachableLimitLeavesTheTooLargeFile) {
    settings_->setInt("GIF", "MaxFileSize", 1000);
    int passes = 0;
    const GifSaveResult result = saveGif(*settings_, *root_, dataRoot_.file("out.gif"), [&](int32_t) { ++passes; });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.limit.outcome, SizeLimitOutcome::limitTooSmall);
    EXPECT_EQ(result.limit.message, rotalux::loadString(154));
    EXPECT_EQ(passes, 0);  // trunc(1000 / size x 8) is 0 at once
    EXPECT_EQ(selectedCount(), 8);
    EXPECT_GT(std::filesystem::file_size(dataRoot_.file("out.gif")), 1000u);
}

// The limit is set to 60 % of the full file's size. The reduced file must fit with fewer frames,
// and frame 0 stays selected because evenly spaced positions start at 0.
TEST_F(GifSaveTest, AReachableLimitIsMetWithFewerEvenlySpacedFrames) {
    settings_->setBool("GIF", "LimitFileSize", false);
    ASSERT_TRUE(saveGif(*settings_, *root_, dataRoot_.file("full.gif")).ok);
    const auto full = static_cast<int64_t>(std::filesystem::file_size(dataRoot_.file("full.gif")));
    settings_->setBool("GIF", "LimitFileSize", true);
    settings_->setInt("GIF", "MaxFileSize", static_cast<int>(full * 6 / 10));
    const GifSaveResult result = saveGif(*settings_, *root_, dataRoot_.file("out.gif"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_LT(result.limit.rootFrames, 8);
    EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(dataRoot_.file("out.gif"))), full * 6 / 10);
    EXPECT_TRUE(root_->keyFrames[0]->selected);
}

}  // namespace
