// The main capture window with a camera: the video device settings command (Ctrl+W) takes
// the camera from the engine, shows the camera's own settings, opens the camera again and
// starts a new animation on it, telling the user when recorded key frames go with it.

#include <gtest/gtest.h>

#include <memory>

#include "app/vortiq_dlg.h"
#include "capture/system.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/canon_video_source.h"
#include "support/simulated_camera.h"
#include "support/temp_data_root.h"
#include "vortiq_test_support.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

using test::waitFor;

TEST(VortiqDlgCameraTest, DeviceSettingsShowTheCamerasSettingsAndOpenItAgain) {
    test::TempDataRoot root;
    test::SimulatedCamera camera(root.path(), "period_ms=4000\npreview_width=640\npreview_height=424\n");
    test::ScriptedPrompts prompts;
    int settingsShown = 0;
    bool cameraFreeDuringSettings = false;
    CVortiqDlg::Options options;
    options.prompts = &prompts;
    options.screenHeight = 1080;
    options.chooseSource = [&](Clock&) -> std::unique_ptr<Vortiq::VideoSource> {
        auto canon = std::make_unique<Vortiq::CanonVideoSource>();
        canon->setDeviceSettingsHandler([&](const Vortiq::CameraAddress& address) {
            ++settingsShown;
            // The settings get the camera to themselves.
            cameraFreeDuringSettings = Vortiq::makeGphotoCamera(address)->open() == 0;
        });
        return canon;
    };
    auto window = std::make_unique<CVortiqDlg>(options);
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->state() == CaptureState::Ready && window->logic().currentSequence(); }));
    Vortiq::VideoSource* source = window->source();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->deviceId(), Vortiq::VideoSource::kCanonDeviceId);

    window->deviceSettings();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_TRUE(cameraFreeDuringSettings);
    EXPECT_EQ(window->source(), source);
    EXPECT_TRUE(source->isReady()) << "opened again after its settings";
    EXPECT_EQ(window->engine().source(), source);
    EXPECT_TRUE(prompts.informations.empty()) << "nothing was recorded, so nothing is lost";
    ASSERT_TRUE(waitFor([&] { return window->state() == CaptureState::Ready && window->logic().currentSequence(); }));
    window->closeRequested();
}

}  // namespace
}  // namespace rotalux
