// The camera sources where threads meet, against the simulated camera through the real
// libgphoto2: the engine's live-view grab while photos download on another thread, the
// camera's new-photo events read by the grab and by saving at once, and the Nikon source's
// own transfer thread beside the live view. The ThreadSanitizer run includes these.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "codecs/picture_codecs.h"
#include "devices/canon_video_source.h"
#include "devices/nikon_video_source.h"
#include "support/simulated_camera.h"
#include "support/temp_data_root.h"

// libgphoto2's USB port driver leaves libusb's device list of each camera search behind; it
// is the library's, not ours, and small.
extern "C" const char* __lsan_default_suppressions() { return "leak:libusb_get_device_list\n"; }

namespace Vortiq {
namespace {

namespace fs = std::filesystem;
using rotalux::test::SimulatedCamera;

constexpr const char* kSmallCamera =
    "preview_width=320\npreview_height=212\nphoto_width=640\nphoto_height=424\nphoto_delay_ms=50\n";

rotalux::ImageSize pictureSize(const std::string& path) {
    rotalux::RgbImage image;
    if (!rotalux::codecs::loadPicture(path, image)) return {};
    return image.size();
}

class CameraConcurrencyTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    SimulatedCamera camera{root.path(), kSmallCamera};

    std::string keyFrame(int i) const { return root.file("keyframe_" + std::to_string(i) + ".JPG"); }
};

TEST_F(CameraConcurrencyTest, LiveViewKeepsComingWhileAPhotoDownloadsOverASlowCable) {
    // A photo of some 40 KiB over a cable of 64 KiB/s, sent 8 KiB at a time: well over half a
    // second, in which the engine's grab must not stand still. A camera that only sends whole
    // files is still downloaded correctly.
    const char* cables[] = {"download_part_kib=8\n", "download_part_kib=8\npartial_reads=0\n"};
    for (const char* cable : cables) {
        SCOPED_TRACE(cable);
        const bool inParts = std::string(cable).find("partial_reads=0") == std::string::npos;
        const std::string setUp = std::string(kSmallCamera) + cable;
        camera.configure(setUp);
        auto source = std::make_unique<CanonVideoSource>();
        source->setKeyFrameMode(1);
        ASSERT_TRUE(source->isReady()) << source->lastFailure();
        ASSERT_TRUE(source->savePicture(keyFrame(0)));
        for (int i = 0; i < 100 && source->receivedItemCount() == 0; ++i) ASSERT_TRUE(source->grabFrame());
        ASSERT_EQ(source->receivedItemCount(), 1u);
        camera.configure(setUp + "download_kib_per_s=64\n");

        std::atomic<bool> done{false};
        int result = -1;
        std::thread saving([&] {
            result = source->completePictures();
            done = true;
        });
        int grabs = 0;
        bool grabbed = true;
        while (!done && grabbed) {
            grabbed = source->grabFrame();
            grabs += grabbed ? 1 : 0;
        }
        saving.join();
        EXPECT_TRUE(grabbed) << source->lastFailure();
        EXPECT_EQ(result, 0) << source->lastFailure();
        EXPECT_EQ(pictureSize(keyFrame(0)), (rotalux::ImageSize{640, 424}));
        EXPECT_TRUE(camera.card().empty());
        EXPECT_GT(grabs, 0);
        // Counted by the camera: live-view pictures it sent between two parts of the photo.
        if (inParts) {
            EXPECT_GT(camera.previewsDuringDownloads(), 0);
        }
        source.reset();
        fs::remove(keyFrame(0));
    }
}

TEST_F(CameraConcurrencyTest, PhotosTakenDuringATurnReachTheirKeyFramesWhileSavingRunsAtTheSameTime) {
    // The engine's thread grabs and asks for a photo every third frame; the window's thread
    // saves meanwhile. Both read the camera's new-photo events and share the two lists.
    constexpr int kPhotos = 6;
    CanonVideoSource source;
    source.setKeyFrameMode(1);
    ASSERT_TRUE(source.isReady()) << source.lastFailure();
    std::atomic<bool> engineDone{false};
    std::thread engine([&] {
        for (int frame = 0, photo = 0; photo < kPhotos; ++frame) {
            if (!source.grabFrame()) break;
            if (frame % 3 == 0 && !source.savePicture(keyFrame(photo++))) break;
        }
        // Later frames bring the last photos' events.
        for (int i = 0; i < 10; ++i) source.grabFrame();
        engineDone = true;
    });
    int result = -1;
    bool failed = false;
    // Bounded: a round waits for photos (0.3 s) or, with nothing asked for yet, 5 ms.
    for (int round = 0; round < 1000; ++round) {
        const bool finished = engineDone;
        result = source.completePictures();
        // While the engine still asks for photos, "none has arrived yet" is no failure.
        failed = failed || (finished && result == 1);
        if (finished && result == 0) break;
        if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine.join();
    EXPECT_FALSE(failed) << source.lastFailure();
    ASSERT_EQ(result, 0) << source.lastFailure();
    for (int i = 0; i < kPhotos; ++i) EXPECT_EQ(pictureSize(keyFrame(i)), (rotalux::ImageSize{640, 424})) << i;
    EXPECT_EQ(source.pendingPathCount(), 0u);
    EXPECT_EQ(source.receivedItemCount(), 0u);
    EXPECT_TRUE(camera.card().empty());
}

TEST_F(CameraConcurrencyTest, NikonPhotosArriveBesideTheLiveView) {
    NikonVideoSource nikon(nikonModels()[9]);  // D800E: 384 header bytes before the live view
    ASSERT_TRUE(nikon.isReady()) << nikon.lastFailure();
    EXPECT_EQ(nikon.frameSize(), (std::pair<int32_t, int32_t>{0, 0})) << "no photo yet";
    ASSERT_TRUE(nikon.savePicture(keyFrame(0))) << nikon.lastFailure();
    ASSERT_TRUE(nikon.savePicture(keyFrame(1))) << nikon.lastFailure();
    for (int i = 0; i < 50 && nikon.completePictures() == 2; ++i) ASSERT_TRUE(nikon.grabFrame());
    ASSERT_EQ(nikon.completePictures(), 0) << nikon.lastFailure();
    EXPECT_EQ(pictureSize(keyFrame(0)), (rotalux::ImageSize{640, 424}));
    EXPECT_EQ(pictureSize(keyFrame(1)), (rotalux::ImageSize{640, 424}));
    EXPECT_EQ(nikon.frameSize(), (std::pair<int32_t, int32_t>{640, 424}));
    ASSERT_TRUE(nikon.grabFrame()) << "the live view goes on after photos";
    EXPECT_EQ(nikon.currentFrame()->size(), (rotalux::ImageSize{320, 212}));
}

}  // namespace
}  // namespace Vortiq
