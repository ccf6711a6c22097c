// The cameras in the source dialogs, against the simulated camera through libgphoto2: the
// selection lists and opens them (the Nikon entry only after a model is chosen), the
// settings step's "设置相机" opens the camera's own settings and brings the camera back, and
// the settings dialog changes what the camera offers.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

#include "capture/system.h"
#include "core/settings.h"
#include "devices/canon_video_source.h"
#include "devices/fake_v4l2.h"
#include "devices/ui/camera_settings_dlg.h"
#include "devices/ui/frame_source_factory.h"
#include "devices/ui/select_camera_dlg.h"
#include "devices/ui/set_camera_dlg.h"
#include "devices/ui/source_selection_logic.h"
#include "dialog_test_support.h"
#include "support/simulated_camera.h"
#include "support/temp_data_root.h"

// Sanitizer builds: see camera_settings_test.cpp (the software GL driver's leaks).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace Vortiq {
namespace {

using test::waitUntil;

// Members are built in declaration order. The simulated camera needs the root's path, and the
// engine needs the shared settings. The factory lists webcams from a fake V4L2 backend, and the
// presenter and scripted files stand in for user messages and file choices. TearDown quits the
// engine after each test.
class TetheredCameraDlgTest : public ::testing::Test {
protected:
    void TearDown() override { engine.quit(); }

    // Rows are rebuilt from the factory's webcam names, so they match the rows of the dialog's
    // device box.
    int rowOf(int32_t kind) const {
        const auto entries = deviceEntries(factory.webcamNames());
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind) return static_cast<int>(i);
        return -1;
    }

    rotalux::test::TempDataRoot root;
    rotalux::test::SimulatedCamera camera{root.path(), "period_ms=4000\n"};
    rotalux::Settings& settings = rotalux::Settings::instance();
    System engine{nullptr, settings};
    FrameSourceFactory factory{std::make_shared<test::FakeV4l2Backend>()};
    test::RecordingPresenter messages;
    test::ScriptedFiles files;
    bool maySwitch = true;
};

TEST_F(TetheredCameraDlgTest, TheSelectionOpensTheCamerasAndTheNikonOnlyWithAModel) {
    CSelectCameraDlg::Options options;
    options.settings = &settings;
    options.engine = &engine;
    options.maySwitchInputType = &maySwitch;
    options.factory = &factory;
    options.messages = &messages;
    options.files = &files;
    options.screenHeight = 768;
    auto dialog = std::make_unique<CSelectCameraDlg>(options);
    dialog->show();

    auto* devices = qobject_cast<QComboBox*>(dialog->control(CSelectCameraDlg::kDevice));
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->itemText(rowOf(VideoSource::kCanonDeviceId)), QStringLiteral("佳能"));
    // Choosing the kCanonDeviceId row opens the source at once. On failure, the recorded warnings
    // show why.
    dialog->chooseDevice(rowOf(VideoSource::kCanonDeviceId));
    ASSERT_NE(dialog->chosenSource(), nullptr) << messages.warnings.join('\n').toStdString();
    EXPECT_EQ(dialog->chosenSource()->deviceId(), VideoSource::kCanonDeviceId);
    // 1024x680 is the frame size reported by the source opened on the simulated camera.
    EXPECT_EQ(dialog->chosenSource()->frameSize(), (std::pair<int32_t, int32_t>{1024, 680}));
    EXPECT_TRUE(dialog->control(CSelectCameraDlg::kNext)->isEnabled());
    // The dialog attaches the source it opened to the engine, so both hold the same pointer.
    EXPECT_EQ(engine.source(), dialog->chosenSource());

    auto* models = qobject_cast<QComboBox*>(dialog->control(CSelectCameraDlg::kNikonModel));
    // Choosing the kNikonDeviceId row shows the model box with 13 models, and leaves no source
    // chosen and Next disabled until a model is picked.
    dialog->chooseDevice(rowOf(VideoSource::kNikonDeviceId));
    EXPECT_TRUE(models->isVisibleTo(dialog.get()));
    EXPECT_EQ(models->count(), 13);
    EXPECT_EQ(dialog->chosenSource(), nullptr) << "nothing opens before a model is chosen";
    EXPECT_FALSE(dialog->control(CSelectCameraDlg::kNext)->isEnabled());
    dialog->chooseNikonModel(models->findText(QStringLiteral("D800E")));
    ASSERT_NE(dialog->chosenSource(), nullptr) << messages.warnings.join('\n').toStdString();
    EXPECT_EQ(dialog->chosenSource()->deviceId(), VideoSource::kNikonDeviceId);
    EXPECT_TRUE(dialog->control(CSelectCameraDlg::kNext)->isEnabled());
    // The screenshot is only taken when the environment variable is set; it first waits for a
    // displayed frame so the picture is not blank.
    if (const char* folder = std::getenv("ROTALUX_SCREENSHOT_DIR")) {
        ASSERT_TRUE(waitUntil([&] { return dialog->chosenSource()->displayedFrame() != nullptr; }));
        dialog->grab().save(QString::fromUtf8(folder) + QStringLiteral("/select_camera_nikon.png"));
    }
    // The engine is detached from the dialog's source before the dialog is destroyed at the end of
    // the test.
    engine.attachSource(nullptr);
}

// The handler replaces the camera's own settings step. It builds a settings dialog from the given
// address and records that it ran and the name of the first top-level setting. Clicking
// kCameraSettings runs it; afterwards the source must be ready again, still attached to the
// engine, and showing frames.
TEST_F(TetheredCameraDlgTest, SettingUpTheCameraOpensItsSettingsAndBringsTheCameraBack) {
    CanonVideoSource canon;
    ASSERT_TRUE(canon.isReady()) << canon.lastFailure();
    bool settingsShown = false;
    QString firstSetting;
    canon.setDeviceSettingsHandler([&](const CameraAddress& address) {
        CCameraSettingsDlg settingsDialog(makeGphotoCamera(address));
        settingsShown = true;
        firstSetting = settingsDialog.tree()->topLevelItem(0)->text(0);
    });
    CSetCameraDlg::Options options;
    options.settings = &settings;
    options.engine = &engine;
    options.source = &canon;
    options.messages = &messages;
    options.screenHeight = 1080;
    auto dialog = std::make_unique<CSetCameraDlg>(options);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), test::text(270));
    auto* setUp = qobject_cast<QPushButton*>(dialog->control(CSetCameraDlg::kCameraSettings));
    ASSERT_TRUE(setUp != nullptr && setUp->isVisibleTo(dialog.get()));
    setUp->click();
    EXPECT_TRUE(settingsShown);
    EXPECT_EQ(firstSetting, QStringLiteral("Capture Settings"));
    EXPECT_TRUE(canon.isReady()) << "the camera is opened again after its settings";
    EXPECT_EQ(engine.source(), &canon);
    ASSERT_TRUE(waitUntil([&] { return dialog->framesShown() > 0; }));
    // The dialog, which holds a pointer to canon, is destroyed while canon still exists.
    dialog.reset();
}

TEST_F(TetheredCameraDlgTest, TheSettingsDialogWritesWhatTheUserChanged) {
    // Only the port is filled in; it comes from the simulated camera.
    CameraAddress address{"", camera.port()};
    {
        CCameraSettingsDlg dialog(makeGphotoCamera(address));
        dialog.resize(560, 520);
        dialog.show();
        auto* iso = qobject_cast<QComboBox*>(dialog.editorOf("iso"));
        ASSERT_NE(iso, nullptr) << dialog.statusText().toStdString();
        // 200 is the simulated camera's starting value for iso.
        EXPECT_EQ(iso->currentText(), QStringLiteral("200"));
        EXPECT_FALSE(dialog.editorOf("cameramodel")->isEnabled()) << "read-only settings are shown, not changed";
        iso->setCurrentText(QStringLiteral("800"));
        if (const char* folder = std::getenv("ROTALUX_SCREENSHOT_DIR"))
            dialog.grab().save(QString::fromUtf8(folder) + QStringLiteral("/camera_settings_dlg.png"));
        // apply writes the changed value and accepts the dialog; on failure, the status text says
        // why.
        dialog.apply();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.statusText().toStdString();
    }
    // A camera held by another program leaves the dialog with the reason and nothing to write.
    CanonVideoSource holder;
    ASSERT_TRUE(holder.isReady());
    // holder keeps the camera open, so this dialog only gets a status text saying the camera is in
    // use.
    CCameraSettingsDlg busy(makeGphotoCamera(address));
    EXPECT_TRUE(busy.statusText().contains(QStringLiteral("in use by another program"))) << busy.statusText().toStdString();
}

}  // namespace
}  // namespace Vortiq
