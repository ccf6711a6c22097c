// The Canon and Nikon sources against the simulated camera, through the real libgphoto2:
// the photo lists of photo recording, RAW photos, photos nobody asked for, the camera's
// settings, and the faults a studio meets (a busy camera, a pulled cable, no card, a full
// card, a broken live-view picture), each ending with a message that names the camera and
// the step, and nothing recorded lost.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "codecs/picture_codecs.h"
#include "core/settings.h"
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

// The preview size (320x212) differs from the photo size (640x424), so the tests can tell a
// live-view frame from a downloaded photo. The camera takes each photo after a 50 ms delay.
constexpr const char* kSmallCamera =
    "preview_width=320\npreview_height=212\nphoto_width=640\nphoto_height=424\nphoto_delay_ms=50\n";

// root is declared before camera, so members are built in that order and the temporary folder
// exists before the simulated camera uses its path.
class CameraSourceTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    SimulatedCamera camera{root.path(), kSmallCamera};

    std::string keyFrame(int i) const { return root.file("keyframe_" + std::to_string(i) + ".JPG"); }

    // Key frame mode 1 is the mode these tests use for photos: savePicture requests a photo and
    // queues its path, and completePictures later downloads the photos to those paths.
    std::unique_ptr<CanonVideoSource> photoCanon() {
        auto source = std::make_unique<CanonVideoSource>();
        source->setKeyFrameMode(1);
        return source;
    }

    // Reads the step name that a failing source records under VideoSource/ErrorType in the shared
    // Settings.
    std::string errorType() const { return rotalux::Settings::instance().getString("VideoSource", "ErrorType"); }
};

// Returns a default size when the file is missing or unreadable, so such a file never equals
// 640x424.
rotalux::ImageSize pictureSize(const std::string& path) {
    rotalux::RgbImage image;
    if (!rotalux::codecs::loadPicture(path, image)) return {};
    return image.size();
}

// Before any photo is downloaded, frameSize reports the camera's live-view size.
TEST_F(CameraSourceTest, CanonLiveViewIsTheFrameAndOpensWithTheCamerasSize) {
    auto source = std::make_unique<CanonVideoSource>();
    ASSERT_TRUE(source->isReady()) << source->lastFailure();
    EXPECT_EQ(source->frameSize(), (std::pair<int32_t, int32_t>{320, 212}));
    EXPECT_EQ(source->cameraModel(), "Rotalux Simulated Camera");
    ASSERT_TRUE(source->grabFrame());
    EXPECT_EQ(source->currentFrame()->size(), (rotalux::ImageSize{320, 212}));
}

// Five photos are requested but only three are delivered. completePictures returns 2, meaning
// still arriving. It keeps all five paths and three received items, and downloads nothing until
// the counts match. Once all five have arrived, each is saved at photo size, frameSize switches to
// the photo size, and the card is emptied.
TEST_F(CameraSourceTest, SavingWithSomePhotosStillOnTheirWayReportsStillArrivingAndKeepsBothLists) {
    camera.configure(std::string(kSmallCamera) + "photos_delivered=3\n");
    auto source = photoCanon();
    ASSERT_TRUE(source->isReady()) << source->lastFailure();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(source->savePicture(keyFrame(i))) << source->lastFailure();

    EXPECT_EQ(source->completePictures(), 2);
    EXPECT_EQ(source->pendingPathCount(), 5u);
    EXPECT_EQ(source->receivedItemCount(), 3u);
    EXPECT_FALSE(fs::exists(keyFrame(0))) << "nothing is downloaded before every photo is there";

    // The last two arrive: everything is downloaded at the photos' size and leaves the card.
    camera.configure(kSmallCamera);
    EXPECT_EQ(source->completePictures(), 0) << source->lastFailure();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pictureSize(keyFrame(i)), (rotalux::ImageSize{640, 424})) << i;
    EXPECT_EQ(source->frameSize(), (std::pair<int32_t, int32_t>{640, 424}));
    EXPECT_EQ(source->pendingPathCount(), 0u);
    EXPECT_EQ(source->receivedItemCount(), 0u);
    EXPECT_TRUE(camera.card().empty()) << camera.card().front();
}

// When no photo at all has arrived, completePictures returns 1, a failure, instead of 2, and both
// paths stay queued.
TEST_F(CameraSourceTest, SavingWhenTheCameraDeliveredNoPhotoReportsADownloadFailure) {
    camera.configure(std::string(kSmallCamera) + "photos_delivered=0\n");
    auto source = photoCanon();
    ASSERT_TRUE(source->isReady());
    ASSERT_TRUE(source->savePicture(keyFrame(0)));
    ASSERT_TRUE(source->savePicture(keyFrame(1)));
    EXPECT_EQ(source->completePictures(), 1);
    EXPECT_EQ(source->pendingPathCount(), 2u);
}

// Destroying a source that still has undelivered requests deletes nothing from the card.
TEST_F(CameraSourceTest, ClosingTheCameraLeavesPhotosNotYetDownloadedOnTheCard) {
    camera.configure(std::string(kSmallCamera) + "photos_delivered=1\n");
    auto source = photoCanon();
    ASSERT_TRUE(source->isReady());
    ASSERT_TRUE(source->savePicture(keyFrame(0)));
    ASSERT_TRUE(source->savePicture(keyFrame(1)));
    ASSERT_EQ(source->completePictures(), 2);
    source.reset();
    EXPECT_EQ(camera.card(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
}

// The Canon source refuses a RAW file at completePictures and names RAW. The Nikon source takes
// its photo beside the live view, so savePicture still succeeds. The refusal, naming JPEG, comes
// from completePictures, and the following grabFrame fails with the step named.
TEST_F(CameraSourceTest, RawPhotosFailTheirKeyFrame) {
    camera.configure(std::string(kSmallCamera) + "format=raw\n");
    {
        auto canon = photoCanon();
        ASSERT_TRUE(canon->isReady());
        ASSERT_TRUE(canon->savePicture(keyFrame(0)));
        EXPECT_EQ(canon->completePictures(), 1);
        EXPECT_FALSE(fs::exists(keyFrame(0))) << "a RAW file must not pass for a JPEG key frame";
        EXPECT_NE(canon->lastFailure().find("RAW"), std::string::npos) << canon->lastFailure();
    }
    NikonVideoSource nikon(nikonModels().front());
    ASSERT_TRUE(nikon.isReady()) << nikon.lastFailure();
    EXPECT_TRUE(nikon.savePicture(keyFrame(1))) << "the photo is taken beside the live view";
    EXPECT_EQ(nikon.completePictures(), 1);
    EXPECT_FALSE(fs::exists(keyFrame(1)));
    EXPECT_NE(nikon.lastFailure().find("JPEG"), std::string::npos) << nikon.lastFailure();
    // The failure ends the recording at the next frame, naming the step.
    EXPECT_FALSE(nikon.grabFrame());
    EXPECT_NE(nikon.lastFailure().find("Command_CapStart_Acquire"), std::string::npos) << nikon.lastFailure();
}

// Sharing the layer lets the test press the shutter twice through the same connection the source
// uses. The grabs read the camera's events, and the two unrequested photos are deleted, so only
// the requested IMG_0001.JPG remains. It is the one item received and is downloaded normally.
TEST_F(CameraSourceTest, APhotoNobodyAskedForIsDeletedFromTheCard) {
    auto layer = std::make_shared<CanonCameraLayer>(gphotoConnectorFromSettings());
    CanonVideoSource source(layer);
    source.setKeyFrameMode(1);
    ASSERT_TRUE(source.isReady());
    ASSERT_TRUE(source.savePicture(keyFrame(0)));
    // The shutter pressed by hand, twice.
    ASSERT_EQ(layer->sendCommand(canon::kCommandTakePicture, 0), canon::kOk);
    ASSERT_EQ(layer->sendCommand(canon::kCommandTakePicture, 0), canon::kOk);
    for (int i = 0; i < 10 && camera.card().size() != 1; ++i) ASSERT_TRUE(source.grabFrame());
    EXPECT_EQ(camera.card(), std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_EQ(source.receivedItemCount(), 1u);
    EXPECT_EQ(source.completePictures(), 0);
    EXPECT_EQ(pictureSize(keyFrame(0)), (rotalux::ImageSize{640, 424}));
}

// showDeviceSettings releases the camera before calling the handler, so the handler can open its
// own session, and it returns an empty string. The source is then not ready until open() is called
// again. An ASSERT inside the lambda only leaves the lambda.
TEST_F(CameraSourceTest, TheCamerasSettingsOpenOnTheirOwnSessionAndTheSourceReopens) {
    auto source = std::make_unique<CanonVideoSource>();
    ASSERT_TRUE(source->isReady());
    std::vector<CameraSetting> seen;
    int changed = -1;
    source->setDeviceSettingsHandler([&](const CameraAddress& address) {
        std::unique_ptr<TetheredCamera> own = makeGphotoCamera(address);
        ASSERT_EQ(own->open(), 0) << "the source must let go of the camera first";
        own->readSettings(seen);
        changed = own->changeSetting("iso", "400");
    });
    EXPECT_EQ(source->showDeviceSettings(), "");
    EXPECT_FALSE(source->isReady());
    EXPECT_EQ(changed, 0);
    auto iso = std::find_if(seen.begin(), seen.end(), [](const CameraSetting& s) { return s.name == "iso"; });
    ASSERT_NE(iso, seen.end());
    EXPECT_EQ(iso->kind, CameraSetting::Kind::choice);
    EXPECT_FALSE(iso->choices.empty());
    EXPECT_TRUE(source->open());
    EXPECT_TRUE(source->isReady());
}

// A second program holding the camera.
class CameraHolder {
public:
    // Creates the simulated camera's .lock file if needed and holds an exclusive flock on it; the
    // busy case expects this to make the camera report in use. If open fails, fd_ is negative and
    // no lock is taken.
    explicit CameraHolder(const std::string& folder) : fd_(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    // Closing the descriptor releases the flock.
    ~CameraHolder() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
};

// For each fault, the Canon source's message must name the camera model, the failing step and the
// reason, and it must offer a hint for opening. The Nikon source is only checked for the reason.
TEST_F(CameraSourceTest, OpeningFaultsNameTheCameraAndTheStep) {
    struct Case {
        const char* name;
        const char* setUp;
        bool busy;
        const char* step;
        const char* reason;
    };
    const Case cases[] = {
        {"busy", "", true, "EdsOpenSession", "in use by another program"},
        {"corrupt live view", "live_view=corrupt\n", false, "CImageLoad", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.configure(std::string(kSmallCamera) + c.setUp);
        // holder is declared before both sources, so it outlives them and the lock is held for the
        // whole case.
        std::unique_ptr<CameraHolder> holder = c.busy ? std::make_unique<CameraHolder>(camera.folder()) : nullptr;
        {
            CanonVideoSource canon;
            EXPECT_FALSE(canon.isReady());
            EXPECT_NE(canon.lastFailure().find("Rotalux Simulated Camera"), std::string::npos) << canon.lastFailure();
            EXPECT_NE(canon.lastFailure().find(c.step), std::string::npos) << canon.lastFailure();
            EXPECT_NE(canon.lastFailure().find(c.reason), std::string::npos) << canon.lastFailure();
            EXPECT_FALSE(canon.openFailureHint().empty());
        }
        NikonVideoSource nikon(nikonModels().front());
        EXPECT_FALSE(nikon.isReady());
        EXPECT_NE(nikon.lastFailure().find(c.reason), std::string::npos) << nikon.lastFailure();
    }
}

// connect removes the camera's folder before passing the call on, so the camera is listed by
// detect but gone when opened.
TEST_F(CameraSourceTest, ACameraUnpluggedBetweenListingAndOpeningIsReportedAsNotConnected) {
    CameraConnector connector = gphotoConnectorFromSettings();
    CameraConnector unplugging{connector.detect, [&](const CameraAddress& address) {
                                   fs::remove_all(camera.folder());
                                   return connector.connect(address);
                               }};
    CanonVideoSource canon(std::make_shared<CanonCameraLayer>(unplugging));
    EXPECT_FALSE(canon.isReady());
    EXPECT_NE(canon.lastFailure().find("EdsOpenSession"), std::string::npos) << canon.lastFailure();
    EXPECT_NE(canon.lastFailure().find("not connected"), std::string::npos) << canon.lastFailure();
}

// Each fault is switched on only after a first photo was requested. For the Canon source, the
// second request fails right away: it records the step and the numeric code in Settings and adds
// no path. The first photo can still be downloaded to key frame 0. The Nikon source accepts the
// request and reports the reason from completePictures.
TEST_F(CameraSourceTest, PhotoFaultsFailTheKeyFrameWithTheReasonNamedAndLeaveTheListsAligned) {
    struct Case {
        const char* setUp;
        const char* reason;
        int32_t error;  // VideoSource/Error as the main window reads it
    };
    const Case cases[] = {{"card=none\n", "no memory card", -107},
                          {"card=full\n", "memory card is full", -115},
                          // libgphoto2 gives a failed focus no code of its own; the Canon
                          // source still reports the code its message box knows.
                          {"focus_fails_from=1\n", "autofocus failed; set the lens to manual focus", VideoSource::kErrorAutofocus}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setUp);
        camera.configure(kSmallCamera);
        auto canon = photoCanon();
        ASSERT_TRUE(canon->isReady());
        ASSERT_TRUE(canon->savePicture(keyFrame(0)));
        camera.configure(std::string(kSmallCamera) + c.setUp);
        EXPECT_FALSE(canon->savePicture(keyFrame(1)));
        EXPECT_NE(canon->lastFailure().find("EdsSendCommandTakePicture"), std::string::npos) << canon->lastFailure();
        EXPECT_NE(canon->lastFailure().find(c.reason), std::string::npos) << canon->lastFailure();
        EXPECT_EQ(errorType(), "EdsSendCommandTakePicture");
        EXPECT_EQ(rotalux::Settings::instance().getInt("VideoSource", "Error", 0), c.error);
        // The failed request leaves no path behind, so the first photo still goes to the
        // first key frame.
        EXPECT_EQ(canon->pendingPathCount(), 1u);
        camera.configure(kSmallCamera);
        EXPECT_EQ(canon->completePictures(), 0);
        EXPECT_EQ(pictureSize(keyFrame(0)), (rotalux::ImageSize{640, 424}));
        canon.reset();

        NikonVideoSource nikon(nikonModels().front());
        ASSERT_TRUE(nikon.isReady());
        camera.configure(std::string(kSmallCamera) + c.setUp);
        EXPECT_TRUE(nikon.savePicture(keyFrame(2)));
        EXPECT_EQ(nikon.completePictures(), 1);
        EXPECT_NE(nikon.lastFailure().find(c.reason), std::string::npos) << nikon.lastFailure();
        // Removing key frame 0 keeps the next case from passing on a file left behind by this one.
        fs::remove(keyFrame(0));
    }
}

// After unplug, the grab fails at once instead of waiting. The source is then not ready, and its
// message names the live-view download step.
TEST_F(CameraSourceTest, ACameraPulledWhileRunningFailsTheGrabWithoutWaiting) {
    CanonVideoSource canon;
    ASSERT_TRUE(canon.isReady());
    camera.unplug();
    EXPECT_FALSE(canon.grabFrame());
    EXPECT_FALSE(canon.isReady());
    EXPECT_NE(canon.lastFailure().find("EdsDownloadEvfImage"), std::string::npos) << canon.lastFailure();
    EXPECT_NE(canon.lastFailure().find("stopped answering"), std::string::npos) << canon.lastFailure();
}

}  // namespace
}  // namespace Vortiq
