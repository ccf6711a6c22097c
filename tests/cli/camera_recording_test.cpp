// Whole recordings from the simulated camera through libgphoto2, in real time with a short
// turn: preview recording and photo recording on both camera sources, and a camera pulled
// out in the middle of a turn.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "support/simulated_camera.h"
#include "support/temp_data_root.h"

// libgphoto2's USB port driver leaves libusb's device list of each camera search behind; it
// is the library's, not ours, and small.
extern "C" const char* __lsan_default_suppressions() { return "leak:libusb_get_device_list\n"; }

namespace rotalux::cli {
namespace {

namespace fs = std::filesystem;

// A 6 s turn after 0.8 s standing still; the engine decides at period + a tenth + 0.3 s,
// 0.6 s before its time-out, which leaves room for a busy test machine. The live view is
// smaller than a camera's, so that drawing, encoding and analysing a frame keep up with the
// turn in the sanitizer builds too.
constexpr const char* kTurnCamera =
    "period_ms=6000\nlead_in_ms=800\npreview_width=640\npreview_height=424\n"
    "photo_width=1280\nphoto_height=850\nphoto_delay_ms=30\n";

struct CliResult {
    int status = -1;
    std::string out, err;
    bool has(const std::string& text) const { return out.find(text) != std::string::npos || err.find(text) != std::string::npos; }
};

CliResult record(const std::string& source, const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"record", "--source", source, "--json", "--out", out,
                                     "--set", "Turn.Period=6000", "--set", "Turn.PeriodSampleTolerance2=300",
                                     "--set", "Turn.AddTurnKeyFrameSpanTime=500"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream o, e;
    Console console{o, e};
    CliResult run;
    run.status = runCommandLine(args, console, {});
    run.out = o.str();
    run.err = e.str();
    return run;
}

ImageSize pictureSize(const std::string& path) {
    RgbImage image;
    if (!codecs::loadPicture(path, image)) return {};
    return image.size();
}

// Every recording of one process numbers its key frames from 0 in the same run folder, and a
// turn's key-frame count depends on how fast the machine grabs: files a longer earlier
// recording left behind would pass for this one's.
void removeKeyFrameFiles(const std::string& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().starts_with("keyframe_")) files.push_back(entry.path());
    for (const fs::path& file : files) fs::remove(file);
}

std::vector<std::string> keyFrameFiles(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().starts_with("keyframe_")) files.push_back(entry.path().string());
    return files;
}

class CameraRecordingTest : public ::testing::Test {
protected:
    test::TempDataRoot root;
    test::SimulatedCamera camera{root.path(), kTurnCamera};
    std::string out = root.file("out");
};

TEST_F(CameraRecordingTest, ATurnFinishesAsMeasuredInPreviewAndInPhotoRecording) {
    struct Case {
        const char* source;
        const char* keyFrameSource;
        ImageSize picture;
    };
    const Case cases[] = {{"canon", "2", {640, 424}}, {"canon", "1", {1280, 850}}, {"nikon", "1", {1280, 850}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " KeyFrameSource " + c.keyFrameSource);
        const std::string folder = out + std::to_string(n++);
        removeKeyFrameFiles(root.path() + "/images");
        CliResult run = record(std::string(c.source) + ":" + camera.port(), folder,
                         {"--set", std::string("VideoSource.KeyFrameSource=") + c.keyFrameSource});
        ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
        EXPECT_TRUE(run.has("\"event\":\"turn_finished\"")) << run.out;
        EXPECT_TRUE(run.has("\"measured\":true")) << run.out;
        EXPECT_EQ(pictureSize(folder + "/pictures/0.jpg"), c.picture);
        // The key frames' own files are the photos in photo recording.
        std::vector<std::string> keyFrames = keyFrameFiles(root.path() + "/images");
        ASSERT_FALSE(keyFrames.empty());
        for (const std::string& file : keyFrames) EXPECT_EQ(pictureSize(file), c.picture) << file;
    }
}

TEST_F(CameraRecordingTest, ACameraPulledOutMidTurnEndsTheRecordingAndKeepsItsKeyFrames) {
    std::thread puller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        camera.unplug();
    });
    CliResult run = record("canon", out);
    puller.join();
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_TRUE(run.has("\"event\":\"source_failed\"")) << run.out;
    EXPECT_TRUE(run.has("reading the video data failed; check the device connection")) << run.out << run.err;
    EXPECT_TRUE(run.has("Rotalux Simulated Camera: step EdsDownloadEvfImage failed")) << run.err;
    // The key frames of the turn so far stay on disk.
    std::vector<std::string> keyFrames = keyFrameFiles(root.path() + "/images");
    EXPECT_GE(keyFrames.size(), 2u);
    for (const std::string& file : keyFrames) EXPECT_EQ(pictureSize(file), (ImageSize{640, 424})) << file;
}

TEST_F(CameraRecordingTest, AFocusFailureMidTurnEndsAsDesignedAndKeepsThePhotosThatArrived) {
    // The fourth photo fails to focus; of the three before it the camera delivers two.
    camera.configure(std::string(kTurnCamera) + "focus_fails_from=4\nphotos_delivered=2\n");
    CliResult run = record("canon", out, {"--set", "VideoSource.KeyFrameSource=1"});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_TRUE(run.has("\"event\":\"source_failed\"")) << run.out;
    EXPECT_TRUE(run.has("autofocus failed; set the lens to manual focus (error 36097)")) << run.out << run.err;
    EXPECT_TRUE(run.has("step EdsSendCommandTakePicture failed")) << run.err;
    EXPECT_EQ(Settings::instance().getInt("VideoSource", "Error", 0), 36097);
    // The two photos that arrived are the first two key frames' pictures, at the photos'
    // size, and gone from the card; the third key frame is named as having none.
    std::vector<std::string> keyFrames = keyFrameFiles(root.path() + "/images");
    ASSERT_EQ(keyFrames.size(), 2u) << run.err;
    for (const std::string& file : keyFrames) EXPECT_EQ(pictureSize(file), (ImageSize{1280, 850})) << file;
    EXPECT_TRUE(run.has("the photos of 2 of 3 key frames are in " + fs::path(keyFrames.front()).parent_path().string())) << run.err;
    EXPECT_TRUE(run.has("no photo for keyframe_000002.JPG")) << run.err;
    EXPECT_EQ(camera.card(), std::vector<std::string>{"IMG_0003.JPG"});
}

TEST_F(CameraRecordingTest, ACameraPulledOutInPhotoRecordingLeavesItsPhotosOnTheCardAndSaysSo) {
    std::thread puller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        camera.unplug();
    });
    CliResult run = record("canon", out, {"--set", "VideoSource.KeyFrameSource=1"});
    puller.join();
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_TRUE(run.has("\"event\":\"source_failed\"")) << run.out;
    // Nothing can be downloaded from a camera that is gone: the photos it took stay on its
    // card, and the command says which key frames have none and that the card has them.
    EXPECT_TRUE(keyFrameFiles(root.path() + "/images").empty());
    // Every key frame took a photo before the cable went.
    const size_t onCard = camera.card().size();
    ASSERT_GE(onCard, 2u);
    EXPECT_TRUE(run.has("no photo for any of the " + std::to_string(onCard) + " key frames (keyframe_000000.JPG, ")) << run.err;
    EXPECT_TRUE(run.has(" on the camera's card")) << run.err;
    EXPECT_TRUE(run.has("step EdsDownload failed: the camera stopped answering")) << run.err;
}

TEST_F(CameraRecordingTest, AMissingCameraIsRefusedWithItsNameAndTheStep) {
    fs::remove_all(camera.folder());
    CliResult run = record("canon", out);
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_TRUE(run.has("the camera cannot be opened")) << run.err;
    EXPECT_TRUE(run.has("Rotalux Simulated Camera: step EdsOpenSession failed: the camera is not connected")) << run.err;
}

}  // namespace
}  // namespace rotalux::cli
