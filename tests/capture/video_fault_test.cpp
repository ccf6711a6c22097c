// Video files that must be refused before the decoder runs: not a regular file (a FIFO would
// block for ever), missing, empty, not a video, and frames far larger than any picture the
// program handles (a few hundred bytes can declare a frame of gigabytes). Each refusal names
// its reason and leaves no picture behind.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/test_videos.h"
#include "capture/video_import.h"
#include "support/temp_data_root.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;

// A raw video stream whose header declares width x height; the frame data is a token amount.
std::string rawVideoHeader(int width, int height) {
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
           " F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(64, '\x10');
}

struct Case {
    const char* name;
    std::string reason;
};

TEST(VideoFaults, RefusedBeforeDecodingWithTheReason) {
    rotalux::test::TempDataRoot root;
    const std::string folder = root.file("videoPictures");
    ASSERT_EQ(::mkfifo(root.file("pipe.avi").c_str(), 0600), 0);
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("empty.avi"), ""));
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("notes.avi"), "not a video at all, only some words"));
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("huge.y4m"), rawVideoHeader(16000, 16000)));
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("wide.y4m"), rawVideoHeader(9000, 16)));
    fs::create_directories(root.file("folder.avi"));
    const std::vector<Case> cases = {
        {"pipe.avi", "not a regular file"},
        {"folder.avi", "not a regular file"},
        {"missing.avi", "cannot open the file"},
        {"empty.avi", "the file is empty"},
        {"notes.avi", "not a video the program can read"},
        {"huge.y4m", "16000 x 16000 are larger than"},
        {"wide.y4m", "9000 x 16 are larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoImportResult result = importVideo(root.file(c.name), folder, VideoImportOptions{});
        EXPECT_EQ(result.status, VideoImportStatus::CannotOpen);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
        EXPECT_TRUE(result.pictures.empty());
    }
    std::error_code ignored;
    EXPECT_TRUE(fs::is_empty(folder, ignored) || !fs::exists(folder));
}

// A video shorter than one recognisable turn gives pictures that the one-turn cut drops; the
// result says how many were taken, so the caller can say why nothing is left.
TEST(VideoFaults, ShortVideoReportsThePicturesTheTurnCutDropped) {
    rotalux::test::TempDataRoot root;
    const std::string file = root.file("short.avi");
    ASSERT_TRUE(test::writeVideo(file, 7 * 30, test::paintFrameNumber));
    const VideoImportResult result = importVideo(file, root.file("videoPictures"), VideoImportOptions{});
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.pictures.empty());
    EXPECT_EQ(result.picturesExtracted, 7);
}

// The decoder lives in a module loaded on the first video; when it cannot be loaded the
// import fails naming it (run in a fresh process, as the module is loaded once).
TEST(VideoFaults, MissingVideoModuleIsNamedInTheFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    rotalux::test::TempDataRoot root;
    const std::string file = root.file("turn.avi");
    ASSERT_TRUE(test::writeVideo(file, 3, test::paintFrameNumber));
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("broken.so"), "not a module"));
    for (const std::string module : {root.file("absent.so"), root.file("broken.so")}) {
        EXPECT_EXIT(
            {
                ::setenv("ROTALUX_VIDEO_MODULE", module.c_str(), 1);
                const VideoImportResult result = importVideo(file, root.file("videoPictures"), VideoImportOptions{});
                const bool named = result.reason.find("rotalux-video.so") != std::string::npos &&
                                   result.reason.find(module) != std::string::npos;
                std::exit(result.status == VideoImportStatus::CannotOpen && named && result.pictures.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << module;
    }
}

}  // namespace
