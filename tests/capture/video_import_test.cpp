#include "capture/video_import.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/test_videos.h"
#include "codecs/picture_codecs.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

namespace fs = std::filesystem;
using test::paintFrameNumber;
using test::turningBar;
using test::writeVideo;

class VideoImportTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    std::string folder = root.file("videoPictures");

    std::string video(const std::string& name, int frames, const std::function<void(int, cv::Mat&)>& paint) {
        std::string path = root.file(name);
        EXPECT_TRUE(writeVideo(path, frames, paint)) << "cannot write " << path;
        return path;
    }
    std::string picture(int n) const { return folder + "/" + std::to_string(n) + ".jpg"; }
    std::vector<std::string> picturesUpTo(int count) const {
        std::vector<std::string> paths;
        for (int n = 0; n < count; ++n) paths.push_back(picture(n));
        return paths;
    }
    int jpegsOnDisk() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".jpg";
        return count;
    }
};

TEST_F(VideoImportTest, EveryThirtiethFrameBecomesAPicture) {
    VideoImportOptions options;
    options.autoRemove = false;
    VideoImportResult result = importVideo(video("turn.avi", 300, paintFrameNumber), folder, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.pictures, picturesUpTo(10));
    for (int n = 0; n < 10; ++n) {
        rotalux::RgbImage image;
        ASSERT_TRUE(rotalux::codecs::loadPicture(picture(n), image).ok()) << n;
        EXPECT_EQ(image.size(), (rotalux::ImageSize{test::kVideoWidth, test::kVideoHeight}));
        EXPECT_EQ(test::frameNumberOf(image), 30 * n) << "picture " << n;
    }
}

// The comparison with the first frame starts once nine pictures are in the list; the list
// is cut back to the length it had when the most alike frame was read.
TEST_F(VideoImportTest, AutoRemoveKeepsOneTurn) {
    struct Case {
        int period;  // frames per turn of the object
        int frames;  // in the video
        size_t kept;
    };
    const Case cases[] = {
        {115, 150, 12},  // most alike while the 12th picture (frame 110) is the last
        {120, 150, 12},  // most alike at frame 120, read before the 13th picture is saved
        {110, 150, 11},  // most alike at frame 110, just before it became the 12th picture
        {400, 85, 9},    // no turn seen, but frames 81 to 84 were compared
        {400, 81, 0},    // ends at the 9th picture before any frame was compared
        {400, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("period " + std::to_string(c.period) + ", frames " + std::to_string(c.frames));
        fs::remove_all(folder);
        VideoImportOptions options;
        options.framesPerPicture = 10;
        VideoImportResult result = importVideo(video("bar.avi", c.frames, turningBar(c.period)), folder, options);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.pictures, picturesUpTo(static_cast<int>(c.kept)));
        // Cut pictures are gone from the folder too, so nothing stale is left to pick up.
        EXPECT_EQ(jpegsOnDisk(), static_cast<int>(c.kept));
    }
}

TEST_F(VideoImportTest, OptionsComeFromTheSettings) {
    rotalux::Settings& settings = rotalux::Settings::instance();
    VideoImportOptions defaults = VideoImportOptions::fromSettings(settings);
    EXPECT_EQ(defaults.framesPerPicture, 30);
    EXPECT_TRUE(defaults.autoRemove);
    settings.setInt("App", "FramesPerPicture", 12);
    settings.setBool("App", "AutoRemove", false);
    VideoImportOptions changed = VideoImportOptions::fromSettings(settings);
    EXPECT_EQ(changed.framesPerPicture, 12);
    EXPECT_FALSE(changed.autoRemove);
}

TEST_F(VideoImportTest, UnreadableFileFailsWithTheImportMessage) {
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("notes.avi"), "not a video"));
    for (const std::string& file : {root.file("missing.avi"), root.file("notes.avi")}) {
        VideoImportResult result = importVideo(file, folder, VideoImportOptions{});
        EXPECT_EQ(result.status, VideoImportStatus::CannotOpen) << file;
        EXPECT_EQ(result.messageNumber, 287);
        EXPECT_EQ(result.message.rfind("动画导入失败!\n", 0), 0u) << result.message;
        EXPECT_FALSE(result.reason.empty());
        EXPECT_TRUE(result.pictures.empty());
    }
}

// A picture that cannot be written is a failed import, not a list naming missing files.
TEST_F(VideoImportTest, UnwritableFolderFailsTheImport) {
    std::string file = video("turn.avi", 60, paintFrameNumber);
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("occupied"), "a file, not a folder"));
    VideoImportResult result = importVideo(file, root.file("occupied"), VideoImportOptions{});
    EXPECT_EQ(result.status, VideoImportStatus::WriteFailed);
    EXPECT_EQ(result.messageNumber, 287);
    EXPECT_TRUE(result.pictures.empty());
}

TEST_F(VideoImportTest, ProgressCountsAndCancellationRemovesThePictures) {
    std::string file = video("turn.avi", 300, paintFrameNumber);
    std::atomic<bool> cancel{false};
    std::vector<ImportProgress> reports;
    VideoImportOptions options;
    options.autoRemove = false;
    VideoImportResult result = importVideo(file, folder, options,
                                           [&](const ImportProgress& progress) {
                                               reports.push_back(progress);
                                               if (progress.picturesSaved == 3) cancel = true;
                                           },
                                           &cancel);
    EXPECT_EQ(result.status, VideoImportStatus::Cancelled);
    EXPECT_TRUE(result.pictures.empty());
    EXPECT_EQ(jpegsOnDisk(), 0);
    ASSERT_EQ(reports.size(), 3u);
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i].picturesSaved, static_cast<int32_t>(i + 1));
    EXPECT_EQ(reports[0].framesRead, 1);
    EXPECT_EQ(reports[2].framesRead, 61);
    // The first report always carries the frame for the preview.
    ASSERT_FALSE(reports[0].frame.empty());
    EXPECT_EQ(test::frameNumberOf(reports[0].frame), 0);
}

// A step of 0 would save the same frame forever.
TEST_F(VideoImportTest, StepBelowOneTakesEveryFrame) {
    VideoImportOptions options;
    options.framesPerPicture = 0;
    options.autoRemove = false;
    VideoImportResult result = importVideo(video("short.avi", 5, paintFrameNumber), folder, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.pictures.size(), 5u);
}

}  // namespace
}  // namespace Vortiq
