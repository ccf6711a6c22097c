/*
 * Exercises WebCamVideoSource against a simulated V4L2 backend. Each test adds FakeCamera devices
 * to the shared backend, builds a source for one node index, and checks three things: what the
 * source asked the camera for, what it reports back, and what it records under VideoSource/Error
 * in the settings. The source waits through a counting clock, so a time-out shows up as a number
 * of sleeps that can be compared exactly. The settings object is the process-wide instance, so
 * tests write the keys they read and reset the recorded error where an earlier step could have set
 * it.
 */
#include "devices/webcam_video_source.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "codecs/picture_codecs.h"
#include "core/message_sink.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "fake_v4l2.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using test::FakeCamera;
using test::FakeV4l2Backend;

using Sizes = std::vector<std::pair<int32_t, int32_t>>;

// Each test gets a fresh backend and clock; cameras added to the backend get node indices in the
// order they were added, and makeSource passes one of those indices on.
class WebCamVideoSourceTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    std::shared_ptr<FakeV4l2Backend> backend = std::make_shared<FakeV4l2Backend>();
    // Counts the sleeps the source makes while it waits for a frame; resetCount and sleeps bracket
    // one grab.
    test::CountingClock clock;

    std::unique_ptr<WebCamVideoSource> makeSource(int32_t index = 0) {
        return std::make_unique<WebCamVideoSource>(index, backend, clock);
    }
    // 0, the default, is what the tests expect when nothing has failed.
    int32_t recordedError() { return settings.getInt("VideoSource", "Error", 0); }
    // Grabs until the grab fails (a frame converted before a stall may still be waiting);
    // returns the polls of the failing grab.
    int pollsOfFailingGrab(WebCamVideoSource& source) {
        // The count is reset before every attempt, so the returned number covers only the failing
        // grab, not the grabs that still hand out a frame converted earlier. Ten attempts bound
        // the loop when the camera never stops delivering.
        for (int attempt = 0; attempt < 10; ++attempt) {
            clock.resetCount();
            if (!source.grabFrame()) return clock.sleeps();
        }
        // -1 matches no expected poll count, so the calling check fails as well.
        ADD_FAILURE() << "grabs kept succeeding";
        return -1;
    }
};

// The source first sets up the camera at its default size, the first offered, and then at the
// largest one; when the default already is the largest, the second set-up is skipped. With
// 640x480, 1280x720 and 320x240 offered, the requests are 640x480 then 1280x720, and the source
// opens at 1280x720.
TEST_F(WebCamVideoSourceTest, OpensAtTheDefaultSizeAndThenAtTheLargest) {
    struct Case {
        const char* what;
        std::vector<FrameSize> offered;  // the first is the default
        std::vector<FrameSize> setUps;
        FrameSize opened;
    };
    const Case cases[] = {
        {"default smaller", {{640, 480}, {1280, 720}, {320, 240}}, {{640, 480}, {1280, 720}}, {1280, 720}},
        {"default largest", {{1280, 720}, {640, 480}}, {{1280, 720}}, {1280, 720}},
    };
    for (const Case& c : cases) {
        auto camera = backend->add(FakeCamera::yuyv(c.offered));
        // Cameras accumulate in the backend across cases, so the last node index is the camera
        // added in this iteration.
        auto source = makeSource(static_cast<int32_t>(backend->nodePaths().size() - 1));
        EXPECT_TRUE(source->isReady()) << c.what << ": " << source->lastDeviceError();
        EXPECT_EQ(camera->requests(), c.setUps) << c.what;
        EXPECT_EQ(source->frameSize(), (std::pair{c.opened.width, c.opened.height})) << c.what;
        EXPECT_EQ(source->state(), 1);
    }
}

// The source opens at 1280x720, the largest offered size. The corner pixel (1279, 719) is compared
// with a tolerance of 24, since converting the camera's YUYV picture to RGB need not give back the
// exact colour.
TEST_F(WebCamVideoSourceTest, GrabbedFrameHasTheCameraPicture) {
    auto camera = backend->add(FakeCamera::yuyv({{640, 480}, {1280, 720}, {320, 240}}));
    auto source = makeSource();
    ASSERT_TRUE(source->grabFrame());
    const rotalux::RgbImage* frame = source->currentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), (rotalux::ImageSize{1280, 720}));
    EXPECT_TRUE(test::nearColour(camera->colour, frame->at(1279, 719), 24));
    std::string name;
    EXPECT_TRUE(source->deviceName(name));
    EXPECT_EQ(name, "Fake Camera");
    Sizes sizes;
    source->supportedFrameSizes(sizes);
    // Sizes come back largest first, not in the order the camera offered them.
    EXPECT_EQ(sizes, (Sizes{{1280, 720}, {640, 480}, {320, 240}}));
}

// Without the IdealFrameRate key the source asks for 333333/10000000 s, about 33.3 ms per frame or
// 30 frames per second. "0" asks for no interval at all, and "25" asks for 1/25 s. The case
// without the key runs first because the loop writes the key and nothing removes it.
TEST_F(WebCamVideoSourceTest, FrameIntervalFollowsIdealFrameRate) {
    struct Case {
        const char* idealFrameRate;  // null: not in the settings file
        std::pair<uint32_t, uint32_t> interval;
    };
    for (Case c : {Case{nullptr, {333333, 10000000}}, Case{"0", {0, 0}}, Case{"25", {1, 25}}}) {
        if (c.idealFrameRate) settings.setString("VideoInput", "IdealFrameRate", c.idealFrameRate);
        auto camera = backend->add(FakeCamera::yuyv({{640, 480}, {1280, 720}}));
        WebCamVideoSource source(static_cast<int32_t>(backend->nodePaths().size() - 1), backend, clock);
        ASSERT_TRUE(source.isReady());
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        // Each of the two set-ups (default size, then largest) sends the interval, so a non-zero
        // interval is expected twice and a zero one never.
        if (c.interval.first != 0) expected.assign(2, c.interval);  // both set-ups ask
        EXPECT_EQ(camera->intervals(), expected) << (c.idealFrameRate ? c.idealFrameRate : "default");
    }
}

// With a TimeOut of 40 the failing grab is expected to sleep exactly 41 times on the counting
// clock. After that the error is recorded and the source is not ready until a grab succeeds again.
TEST_F(WebCamVideoSourceTest, StalledCameraFailsAfterTimeOutPolls) {
    settings.setInt("VideoInput", "TimeOut", 40);
    auto camera = backend->add(FakeCamera::yuyv({{640, 480}}));
    auto source = makeSource();
    ASSERT_TRUE(source->isReady());
    camera->delivering = false;
    EXPECT_EQ(pollsOfFailingGrab(*source), 41);
    EXPECT_EQ(recordedError(), VideoSource::kErrorNoFrame);
    EXPECT_FALSE(source->isReady());
    // Delivering again, the next grab succeeds and the source is ready again.
    camera->delivering = true;
    EXPECT_TRUE(source->grabFrame());
    EXPECT_TRUE(source->isReady());
}

// A TimeOut of 100000 would make a grab that waits it out visible in the sleep count; an unplugged
// camera must give up well below it.
TEST_F(WebCamVideoSourceTest, UnpluggedCameraFailsWithoutWaitingOutTheTimeOut) {
    settings.setInt("VideoInput", "TimeOut", 100000);
    auto camera = backend->add(FakeCamera::yuyv({{640, 480}}));
    auto source = makeSource();
    ASSERT_TRUE(source->isReady());
    camera->unplugged = true;
    EXPECT_LT(pollsOfFailingGrab(*source), 100000);
    EXPECT_EQ(recordedError(), VideoSource::kErrorNoFrame);
    EXPECT_FALSE(source->isReady());
    // A second grab on the unplugged camera must also give up early rather than start a full wait.
    clock.resetCount();
    EXPECT_FALSE(source->grabFrame());
    EXPECT_LT(clock.sleeps(), 100000);
}

// Only index 0 has a device, so 1 and 20 both fall outside the list. Every query must report
// failure and clear its output parameter rather than leave the caller's old value.
TEST_F(WebCamVideoSourceTest, IndexWithoutDeviceIsNotReady) {
    backend->add(FakeCamera::yuyv({{640, 480}}));
    for (int32_t index : {1, 20}) {
        // Reset each round so the check below sees what this source recorded.
        settings.setInt("VideoSource", "Error", 0);
        auto source = makeSource(index);
        EXPECT_FALSE(source->isReady()) << index;
        std::string name = "stale";
        EXPECT_FALSE(source->deviceName(name));
        EXPECT_EQ(name, "");
        EXPECT_EQ(source->frameSize(), (std::pair<int32_t, int32_t>{0, 0}));
        Sizes sizes{{1, 1}};
        source->supportedFrameSizes(sizes);
        EXPECT_TRUE(sizes.empty());
        EXPECT_FALSE(source->setFrameSize(640, 480));
        EXPECT_FALSE(source->grabFrame());
        EXPECT_EQ(recordedError(), VideoSource::kErrorNoFrame);
        // With no device the hint is string 257 formatted with an empty name.
        EXPECT_EQ(source->openFailureHint(), rotalux::loadString(257, ""));
    }
}

TEST_F(WebCamVideoSourceTest, OpenFailureHintNamesTheDevice) {
    // Listed, but without a format that can be set up.
    auto camera = backend->add(FakeCamera::yuyv({{640, 480}}, "Desk Camera"));
    camera->formats.clear();
    auto source = makeSource(0);
    EXPECT_FALSE(source->isReady());
    std::string hint = source->openFailureHint();
    // The hint is string 257 formatted with the listed name, and the name must appear in the
    // result.
    EXPECT_EQ(hint, rotalux::loadString(257, "Desk Camera"));
    EXPECT_NE(hint.find("Desk Camera"), std::string::npos);
}

// Asking for a size switches the camera and posts one WM_VIDEO_SOURCE_ATTACHED to the viewer, and
// the next grab comes at the new size. 1000x700 is not offered, and the source settles on 1280x720
// rather than 640x480.
TEST_F(WebCamVideoSourceTest, SetFrameSizeSwitchesAndTellsTheViewer) {
    auto camera = backend->add(FakeCamera::yuyv({{640, 480}, {1280, 720}, {320, 240}}));
    auto source = makeSource();
    rotalux::RecordingMessageSink viewer;
    source->setViewer(&viewer);
    ASSERT_TRUE(source->setFrameSize(320, 240));
    EXPECT_EQ(source->frameSize(), (std::pair<int32_t, int32_t>{320, 240}));
    EXPECT_EQ(viewer.count(rotalux::WM_VIDEO_SOURCE_ATTACHED), 1u);
    ASSERT_TRUE(source->grabFrame());
    EXPECT_EQ(source->currentFrame()->size(), (rotalux::ImageSize{320, 240}));
    ASSERT_TRUE(source->setFrameSize(1000, 700));
    EXPECT_EQ(source->frameSize(), (std::pair<int32_t, int32_t>{1280, 720}));
}

// After a failed grab the device is still set up but the source is not ready; asking for
// a size must still change it rather than report the old size as the new one.
TEST_F(WebCamVideoSourceTest, SetFrameSizeAfterAFailedGrabStillChangesTheSize) {
    // A TimeOut of 20 keeps the failing grab short.
    settings.setInt("VideoInput", "TimeOut", 20);
    auto camera = backend->add(FakeCamera::yuyv({{640, 480}, {1280, 720}}));
    auto source = makeSource();
    camera->delivering = false;
    pollsOfFailingGrab(*source);
    ASSERT_FALSE(source->isReady());
    camera->delivering = true;
    ASSERT_TRUE(source->setFrameSize(640, 480));
    EXPECT_EQ(source->frameSize(), (std::pair<int32_t, int32_t>{640, 480}));
    // The last request the camera saw must be the new size, which shows the device was set up
    // again.
    EXPECT_EQ(camera->requests().back(), (FrameSize{640, 480}));
    EXPECT_TRUE(source->grabFrame());
    EXPECT_EQ(source->currentFrame()->size(), (rotalux::ImageSize{640, 480}));
}

// Both extensions, one in upper case, must save a picture that loads back at the frame's 640x480.
// Saving into a folder that does not exist must fail and record kErrorSavePicture.
TEST_F(WebCamVideoSourceTest, SavePictureWritesTheFrameOrRecordsTheFailure) {
    backend->add(FakeCamera::yuyv({{640, 480}}));
    auto source = makeSource();
    ASSERT_TRUE(source->grabFrame());
    for (const char* name : {"keyframe_000001.JPG", "still.png"}) {
        std::string path = root.file(name);
        ASSERT_TRUE(source->savePicture(path)) << name;
        rotalux::RgbImage saved;
        ASSERT_TRUE(rotalux::codecs::loadPicture(path, saved).ok()) << name;
        EXPECT_EQ(saved.size(), (rotalux::ImageSize{640, 480}));
    }
    // The successful saves recorded no error.
    EXPECT_EQ(recordedError(), 0);
    for (const char* name : {"missing-folder/keyframe_000002.JPG", "missing-folder/still.png"}) {
        // Reset so each failing save must record the error itself.
        settings.setInt("VideoSource", "Error", 0);
        EXPECT_FALSE(source->savePicture(root.file(name))) << name;
        EXPECT_EQ(recordedError(), VideoSource::kErrorSavePicture) << name;
    }
}

TEST_F(WebCamVideoSourceTest, SavePictureBeforeAnyFrameFails) {
    backend->add(FakeCamera::yuyv({{640, 480}}));
    // Index 5 has no device, so no frame was ever grabbed and there is nothing to save.
    WebCamVideoSource notOpened(5, backend, clock);
    EXPECT_FALSE(notOpened.savePicture(root.file("keyframe_000001.JPG")));
    EXPECT_EQ(recordedError(), VideoSource::kErrorSavePicture);
}

// The handler receives the device name and controls that act on the open device, and
// showDeviceSettings returns an empty string when it calls the handler. After close the source
// hands out no controls, and controls already handed out refuse changes. The camera is no longer
// open even though the test still holds them.
TEST_F(WebCamVideoSourceTest, DeviceSettingsGoToTheHandlerWithLiveControls) {
    auto camera = backend->add(FakeCamera::yuyv({{640, 480}}, "Desk Camera"));
    auto source = makeSource();
    std::string shownName;
    std::shared_ptr<CameraControls> shown;
    source->setDeviceSettingsHandler([&](const std::string& name, std::shared_ptr<CameraControls> controls) {
        shownName = name;
        shown = std::move(controls);
    });
    EXPECT_EQ(source->showDeviceSettings(), "");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shownName, "Desk Camera");
    EXPECT_TRUE(shown->set(V4L2_CID_BRIGHTNESS, 90));
    EXPECT_EQ(camera->controlValue(V4L2_CID_BRIGHTNESS), 90);
    EXPECT_TRUE(source->grabFrame());

    source->close();
    EXPECT_FALSE(source->isReady());
    EXPECT_EQ(source->controls(), nullptr);
    // The shared controls outlive the source's close but no longer reach the device.
    EXPECT_FALSE(shown->set(V4L2_CID_BRIGHTNESS, 100));
    EXPECT_EQ(camera->openCount(), 0);
    shown.reset();
    // Once the source is closed, showDeviceSettings still returns an empty string, but the handler
    // receives nothing.
    EXPECT_EQ(source->showDeviceSettings(), "");
    EXPECT_EQ(shown, nullptr);
    EXPECT_FALSE(source->grabFrame());
}

}  // namespace
}  // namespace Vortiq
