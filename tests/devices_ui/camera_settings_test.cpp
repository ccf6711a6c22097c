// The camera settings step (texts per source, live picture, keys, Next re-opening a closed
// source) and the webcam controls page against a simulated device.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <linux/videodev2.h>

#include <memory>

#include "ui/opengl_control.h"
#include "capture/demo_turntable_source.h"
#include "capture/system.h"
#include "capture/video_file_source.h"
#include "core/settings.h"
#include "devices/fake_v4l2.h"
#include "devices/ui/set_camera_dlg.h"
#include "devices/ui/webcam_controls_dlg.h"
#include "devices/webcam_video_source.h"
#include "dialog_test_support.h"
#include "support/temp_data_root.h"

// Sanitizer builds: the software GL driver behind the previews leaves allocations from code
// it has unloaded by the time leaks are checked, which no suppression can name; leak checking
// is off for this program (the other sanitizer checks stay on).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace Vortiq {
namespace {

using test::FakeCamera;
using test::FakeV4l2Backend;
using test::text;
using test::waitUntil;

// Every test starts with one simulated camera named Desk Camera offering 640x480 and 320x240.
// TearDown stops the engine, to which the dialog attaches its source while it is open.
class CameraSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { camera = backend->add(FakeCamera::yuyv({{640, 480}, {320, 240}}, "Desk Camera")); }
    void TearDown() override { engine.quit(); }

    // The dialog is shown before it is returned, so tests can send keys to it and wait for preview
    // frames.
    std::unique_ptr<CSetCameraDlg> makeDialog(VideoSource* source) {
        CSetCameraDlg::Options options;
        options.settings = &settings;
        options.engine = &engine;
        options.source = source;
        options.messages = &messages;
        options.screenHeight = 1080;
        auto dialog = std::make_unique<CSetCameraDlg>(options);
        dialog->show();
        return dialog;
    }

    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    System engine{nullptr, settings};
    std::shared_ptr<FakeV4l2Backend> backend = std::make_shared<FakeV4l2Backend>();
    std::shared_ptr<FakeCamera> camera;
    test::RecordingPresenter messages;
};

TEST_F(CameraSettingsTest, WebcamGetsItsTextsSettingsButtonAndLivePicture) {
    WebCamVideoSource webcam(0, backend);
    ASSERT_TRUE(webcam.isReady());
    int settingsShown = 0;
    webcam.setDeviceSettingsHandler([&](const std::string&, std::shared_ptr<CameraControls>) { ++settingsShown; });
    auto dialog = makeDialog(&webcam);
    EXPECT_EQ(dialog->windowTitle(), text(269));
    EXPECT_EQ(dialog->stepsText(), text(272).trimmed());
    // For a webcam source the webcam settings button is visible and the camera settings control is
    // not.
    EXPECT_TRUE(dialog->control(CSetCameraDlg::kWebcamSettings)->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->control(CSetCameraDlg::kCameraSettings)->isVisibleTo(dialog.get()));
    EXPECT_EQ(engine.source(), &webcam);
    ASSERT_TRUE(waitUntil([&] { return dialog->framesShown() > 0; }));
    // Clicking the button goes through the source's device settings handler exactly once.
    static_cast<QPushButton*>(dialog->control(CSetCameraDlg::kWebcamSettings))->click();
    EXPECT_EQ(settingsShown, 1);
}

// Escape must leave the dialog open, while B and N close it with the previous and next exit codes
// and detach the source from the engine.
TEST_F(CameraSettingsTest, KeysBAndNEndWithPreviousAndNextAndEscIsSwallowed) {
    DemoTurntableSource demo;
    struct Case {
        Qt::Key key;
        int exitCode;
    } const cases[] = {{Qt::Key_B, CSetCameraDlg::kExitPrevious}, {Qt::Key_N, CSetCameraDlg::kExitNext}};
    for (const Case& c : cases) {
        auto dialog = makeDialog(&demo);
        EXPECT_FALSE(dialog->control(CSetCameraDlg::kWebcamSettings)->isVisibleTo(dialog.get()));
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog.get(), c.key);
        EXPECT_EQ(dialog->exitCode(), c.exitCode);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(engine.source(), nullptr);
    }
}

// A closed source leaves the engine without a source, and Next re-opens it and ends with the next
// exit code. A source that cannot open shows its own failure hint as the only warning instead, and
// the dialog stays open with exit code 0.
TEST_F(CameraSettingsTest, NextReopensAClosedSourceOrStaysWithItsHint) {
    DemoTurntableSource demo;
    demo.close();
    ASSERT_FALSE(demo.isReady());
    auto dialog = makeDialog(&demo);
    EXPECT_EQ(engine.source(), nullptr);
    dialog->pressNext();
    EXPECT_EQ(dialog->exitCode(), CSetCameraDlg::kExitNext);
    EXPECT_TRUE(demo.isReady());

    VideoFileSource missing(root.file("missing.avi"));
    dialog = makeDialog(&missing);
    dialog->pressNext();
    EXPECT_EQ(messages.warnings, QStringList{QString::fromStdString(missing.openFailureHint())});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->exitCode(), 0);
    dialog.reset();  // before the sources it refers to
}

TEST_F(CameraSettingsTest, ControlsPageChangesTheDeviceAndEnablesWhatTheChangeSwitchesOn) {
    WebCamVideoSource webcam(0, backend);
    ASSERT_TRUE(webcam.isReady());
    CWebCamControlsDlg page("Desk Camera", webcam.controls());
    // The page lives on the stack, so Qt must not delete it when it closes.
    page.setAttribute(Qt::WA_DeleteOnClose, false);
    page.show();

    auto* brightness = qobject_cast<QSlider*>(page.editorOf(V4L2_CID_BRIGHTNESS));
    auto* autoExposure = qobject_cast<QComboBox*>(page.editorOf(V4L2_CID_EXPOSURE_AUTO));
    auto* exposure = qobject_cast<QSlider*>(page.editorOf(V4L2_CID_EXPOSURE_ABSOLUTE));
    ASSERT_TRUE(brightness && autoExposure && exposure);
    // 128 is the simulated camera's brightness when the page opens.
    EXPECT_EQ(brightness->value(), 128);
    EXPECT_FALSE(exposure->isEnabled());  // automatic exposure is on

    QSignalSpy changed(&page, &CWebCamControlsDlg::controlChanged);
    brightness->setValue(200);
    EXPECT_EQ(camera->controlValue(V4L2_CID_BRIGHTNESS), 200);
    ASSERT_EQ(changed.size(), 1);
    // One change signal per edit, with true as its second argument.
    EXPECT_TRUE(changed[0][1].toBool());

    const int manual = autoExposure->findText(QStringLiteral("Manual Mode"));
    ASSERT_GE(manual, 0);
    autoExposure->setCurrentIndex(manual);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction, so
    // the signal is emitted here to run the page's handler.
    emit autoExposure->activated(manual);
    // 1 is V4L2_EXPOSURE_MANUAL; switching to it enables the absolute exposure slider.
    EXPECT_EQ(camera->controlValue(V4L2_CID_EXPOSURE_AUTO), 1);
    EXPECT_TRUE(exposure->isEnabled());
    exposure->setValue(900);
    EXPECT_EQ(camera->controlValue(V4L2_CID_EXPOSURE_ABSOLUTE), 900);

    // Resetting writes each default back to the device and moves the editors to match, so
    // brightness goes from 200 back to 128.
    page.resetToDefaults();
    EXPECT_EQ(camera->controlValue(V4L2_CID_BRIGHTNESS), 128);
    EXPECT_EQ(brightness->value(), 128);

    // A page left open after the device closed touches nothing and greys everything out.
    webcam.close();
    page.refresh();
    EXPECT_FALSE(brightness->isEnabled());
    EXPECT_FALSE(autoExposure->isEnabled());
}

}  // namespace
}  // namespace Vortiq
