// The grabber thread, the engine's copies and grabs, the dialogs' control changes and the
// user interface's close and reopen, all at once.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <thread>

#include "devices/v4l2/capture_layer.h"
#include "devices/webcam_video_source.h"
#include "fake_v4l2.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using test::FakeCamera;
using test::FakeV4l2Backend;

class CaptureConcurrencyTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeV4l2Backend> backend = std::make_shared<FakeV4l2Backend>();
    std::shared_ptr<FakeCamera> camera = backend->add(FakeCamera::yuyv({{64, 48}, {32, 24}}));
    CaptureLayer layer{backend};
    void SetUp() override {
        layer.setVerbose(false);
        camera->frameIntervalMs = 1;
    }
};

TEST_F(CaptureConcurrencyTest, CopiesAndControlChangesWhileTheDeviceIsClosedAndReopened) {
    ASSERT_TRUE(layer.openDevice(0));
    std::atomic<bool> done{false};
    std::atomic<int> copies{0};
    std::atomic<int> wrongPictures{0};
    std::thread engine([&] {
        while (!done) {
            // The size may change under the engine's feet; a mismatch is refused, not overrun.
            rotalux::RgbImage frame(64, 48);
            if (layer.hasNewFrame(0) && layer.copyFrame(0, frame)) {
                ++copies;
                if (!test::nearColour(camera->colour, frame.at(63, 47), 24)) ++wrongPictures;
            }
        }
    });
    std::thread dialog([&] {
        for (int value = 0; !done; value = (value + 1) % 256) {
            if (auto controls = layer.controls(0)) {
                controls->set(V4L2_CID_BRIGHTNESS, value);
                controls->list();
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        layer.closeDevice(0);
        if (round % 2 == 0)
            ASSERT_TRUE(layer.openDevice(0));
        else
            ASSERT_TRUE(layer.openDeviceAtSize(0, 32, 24));
        rotalux::RgbImage frame(layer.frameWidth(0), layer.frameHeight(0));
        layer.copyFrame(0, frame);
    }
    layer.closeDevice(0);
    ASSERT_TRUE(layer.openDevice(0));
    while (copies == 0) std::this_thread::yield();
    done = true;
    engine.join();
    dialog.join();
    EXPECT_EQ(wrongPictures, 0);
    layer.closeDevice(0);
    EXPECT_EQ(camera->openCount(), 0);
}

// A copy waiting for a frame that will not come is woken by the close, by an unplug, or
// ends after its second; it never hangs or reads a freed grabber.
TEST_F(CaptureConcurrencyTest, WaitingCopyEndsOnCloseOrUnplug) {
    for (bool unplug : {false, true}) {
        ASSERT_TRUE(layer.openDevice(0));
        rotalux::RgbImage frame(64, 48);
        layer.copyFrame(0, frame);
        camera->delivering = false;
        layer.copyFrame(0, frame);  // one converted before the stall may remain
        std::atomic<bool> copied{true};
        std::thread engine([&] { copied = layer.copyFrame(0, frame); });
        if (unplug)
            camera->unplugged = true;
        else
            layer.closeDevice(0);
        engine.join();
        EXPECT_FALSE(copied) << (unplug ? "unplug" : "close");
        layer.closeDevice(0);
        camera->delivering = true;
        camera->unplugged = false;
    }
}

TEST_F(CaptureConcurrencyTest, SourceGrabsWhileADialogChangesControls) {
    rotalux::test::TempDataRoot root;
    WebCamVideoSource source(0, backend);
    ASSERT_TRUE(source.isReady()) << source.lastDeviceError();
    std::shared_ptr<CameraControls> controls = source.controls();
    ASSERT_NE(controls, nullptr);
    std::atomic<bool> done{false};
    std::thread dialog([&] {
        for (int value = 0; !done; value = (value + 7) % 256) controls->set(V4L2_CID_BRIGHTNESS, value);
    });
    int grabbed = 0;
    for (int i = 0; i < 50; ++i) grabbed += source.grabFrame();
    done = true;
    dialog.join();
    EXPECT_EQ(grabbed, 50);
    source.close();
    EXPECT_FALSE(controls->connected());
}

}  // namespace
}  // namespace Vortiq
