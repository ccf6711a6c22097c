// Choosing the frame source as a whole: the selection, the camera settings step and "<
// 上一步" between them, imports loaded into the engine, and cancelling.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>

#include <memory>

#include "capture/system.h"
#include "core/settings.h"
#include "devices/fake_v4l2.h"
#include "devices/ui/frame_source_factory.h"
#include "devices/ui/frame_source_workflow.h"
#include "devices/ui/select_camera_dlg.h"
#include "devices/ui/set_camera_dlg.h"
#include "dialog_test_support.h"
#include "support/temp_data_root.h"

// The GL driver behind the preview control keeps allocations past exit; leaks are checked in the
// programs without a GL context.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace Vortiq {
namespace {

using test::FakeCamera;
using test::FakeV4l2Backend;
using test::ModalScript;
using test::text;

// Each test starts with one camera, Desk Camera at 640x480, with camera input selected. The
// workflow builds its sources through a factory on the same backend, so openCount shows what it
// left open.
class FrameSourceWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = backend->add(FakeCamera::yuyv({{640, 480}}, "Desk Camera"));
        settings.setInputType(kCameraInput);
    }
    void TearDown() override { engine.quit(); }

    CFrameSourceWorkflow::Options options() {
        CFrameSourceWorkflow::Options o;
        o.settings = &settings;
        o.factory = &factory;
        o.messages = &messages;
        o.files = &files;
        o.screenHeight = 1080;
        return o;
    }
    // Steps for the script: act on the selection or the settings dialog that is open.
    static std::function<void(QWidget&)> onSelection(std::function<void(CSelectCameraDlg&)> act) {
        return [act](QWidget& modal) {
            auto* dialog = qobject_cast<CSelectCameraDlg*>(&modal);
            ASSERT_NE(dialog, nullptr) << modal.metaObject()->className();
            act(*dialog);
        };
    }
    // Same check for the settings dialog, after which the key is sent to it.
    static std::function<void(QWidget&)> onSettings(Qt::Key key) {
        return [key](QWidget& modal) {
            ASSERT_NE(qobject_cast<CSetCameraDlg*>(&modal), nullptr) << modal.metaObject()->className();
            QTest::keyClick(&modal, key);
        };
    }
    // Rows come from deviceEntries over the same single camera name the backend offers. Every row
    // of the given kind is chosen in turn, so the last match wins.
    static void choose(CSelectCameraDlg& dialog, int32_t kind) {
        const auto entries = deviceEntries({"Desk Camera"});
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind) dialog.chooseDevice(static_cast<int>(i));
    }

    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    rotalux::RecordingMessageSink owner;
    System engine{&owner, settings};
    std::shared_ptr<FakeV4l2Backend> backend = std::make_shared<FakeV4l2Backend>();
    std::shared_ptr<FakeCamera> camera;
    FrameSourceFactory factory{backend};
    test::RecordingPresenter messages;
    test::ScriptedFiles files;
};

// The script drives the modal dialogs that chooseFrameSource opens. It picks the demo turntable
// and presses Next, presses B on its settings step, then picks the webcam (import input is now
// disabled after the first Next) and presses Next, then N. Only the webcam is opened, once, and it
// is handed back to the caller with the engine left without a source.
TEST_F(FrameSourceWorkflowTest, BackFromTheSettingsStepLeadsToAnotherChoice) {
    CFrameSourceWorkflow workflow(options());
    ModalScript script({
        onSelection([](CSelectCameraDlg& d) {
            choose(d, kDemoTurntableKind);
            d.pressNext();
        }),
        onSettings(Qt::Key_B),
        onSelection([](CSelectCameraDlg& d) {
            EXPECT_FALSE(d.control(CSelectCameraDlg::kImportInput)->isEnabled());
            choose(d, 0);
            d.pressNext();
        }),
        onSettings(Qt::Key_N),
    });
    // Blocks while the dialogs run; the script's timer acts on them from the event loop.
    SourceWorkflow::Choice choice = workflow.chooseFrameSource(engine, &owner, nullptr, {});
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(choice.outcome, SourceWorkflow::Outcome::camera);
    ASSERT_NE(choice.source, nullptr);
    EXPECT_EQ(choice.source->deviceId(), 0);
    EXPECT_TRUE(choice.source->isReady());
    EXPECT_EQ(camera->openCount(), 1);
    EXPECT_EQ(engine.source(), nullptr);
    EXPECT_EQ(settings.getString("View", "LastDeviceName"), "Desk Camera");

    // "< 上一步" from the window, choosing the same webcam: the open source is kept.
    ModalScript again({
        onSettings(Qt::Key_B),
        onSelection([](CSelectCameraDlg& d) {
            choose(d, 0);
            d.pressNext();
        }),
        onSettings(Qt::Key_N),
    });
    // previousStep starts at the settings step for the current source. Choosing that same webcam
    // again keeps it: no new source is returned, the camera is not opened a second time, and it
    // stays ready.
    SourceWorkflow::Choice previous = workflow.previousStep(engine, &owner, choice.source.get(), nullptr, {});
    EXPECT_TRUE(again.finished());
    EXPECT_EQ(previous.outcome, SourceWorkflow::Outcome::camera);
    EXPECT_EQ(previous.source, nullptr);
    EXPECT_EQ(camera->openCount(), 1);
    EXPECT_TRUE(choice.source->isReady());
    EXPECT_TRUE(messages.warnings.isEmpty());
}

// A list with one picture is refused with warning string 256, and the selection opens again. The
// second round's two pictures are accepted and land in the root sequence in trailing-number order,
// turn1 first.
TEST_F(FrameSourceWorkflowTest, ImportOfOnePictureIsRefusedAndTheSelectionShowsAgain) {
    CFrameSourceWorkflow workflow(options());
    auto pictures = [](QStringList paths) {
        return onSelection([paths](CSelectCameraDlg& d) {
            // After the first Next the input switch is disabled, so the import radio is clicked
            // only while it can be.
            if (d.control(CSelectCameraDlg::kImportInput)->isEnabled())
                static_cast<QRadioButton*>(d.control(CSelectCameraDlg::kImportInput))->click();
            static_cast<QRadioButton*>(d.control(CSelectCameraDlg::kPicturesImport))->click();
            d.addPictureBatch(paths);
            d.pressNext();
        });
    };
    ModalScript script({
        pictures({QStringLiteral("/photos/only.jpg")}),
        pictures({QStringLiteral("/photos/turn2.jpg"), QStringLiteral("/photos/turn1.jpg")}),
    });
    SourceWorkflow::Choice choice = workflow.chooseFrameSource(engine, &owner, nullptr, {});
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(messages.warnings, QStringList{text(256)});
    ASSERT_EQ(choice.outcome, SourceWorkflow::Outcome::imported);
    EXPECT_EQ(choice.source, nullptr);
    engine.pause();
    Sequence* root = engine.animation().root();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->keyFrames.size(), 2u);
    EXPECT_EQ(root->keyFrames[0]->currentPicturePath(), "/photos/turn1.jpg");
    EXPECT_EQ(settings.inputType(), kImportInput);
}

// The first run cancels at the selection. The second opens the webcam, goes back from the settings
// step, opens it again and cancels the settings dialog. Both runs end cancelled, and the webcam is
// left closed.
TEST_F(FrameSourceWorkflowTest, CancellingEitherDialogGivesUp) {
    CFrameSourceWorkflow workflow(options());
    ModalScript script({
        onSelection([](CSelectCameraDlg& d) { d.pressCancel(); }),
        onSelection([](CSelectCameraDlg& d) {
            choose(d, 0);
            d.pressNext();
        }),
        onSettings(Qt::Key_B),
        onSelection([](CSelectCameraDlg& d) {
            choose(d, 0);
            d.pressNext();
        }),
        [](QWidget& modal) { static_cast<CSetCameraDlg&>(modal).pressCancel(); },
    });
    EXPECT_EQ(workflow.chooseFrameSource(engine, &owner, nullptr, {}).outcome, SourceWorkflow::Outcome::cancelled);
    EXPECT_EQ(workflow.chooseFrameSource(engine, &owner, nullptr, {}).outcome, SourceWorkflow::Outcome::cancelled);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(camera->openCount(), 0);
    EXPECT_EQ(engine.source(), nullptr);
}

// A saved set whose branch names a picture that is gone: the user is told which, and the rest
// of the animation (the root turn, the branch's other picture) opens.
TEST_F(FrameSourceWorkflowTest, SavedSetWithAMissingBranchPictureOpensTheRestAndSaysWhich) {
    // Key frames belong to sequences 0, 0, 1, 1, 0, so the root gets key frames 0, 1 and 4 and the
    // lid branch gets 2 and 3. Pictures exist for 0, 1, 2 and 4, so the root opens with all three
    // and lid keeps one. The single warning names lid with the missing 3.jpg. The zone at 10, 10
    // with width 50 and height 40 comes out as Zone{10, 10, 60, 50}, its far edges being 10 + 50
    // and 10 + 40.
    const std::string folder = root.path() + "/set";
    ASSERT_TRUE(rotalux::Settings::ensureDirectory(folder + "/pictures"));
    ASSERT_TRUE(rotalux::test::writeTextFile(
        folder + "/animationData.xml",
        "<animation><keyFrames><keyFrame sequence=\"0\"/><keyFrame sequence=\"0\"/><keyFrame sequence=\"1\"/>"
        "<keyFrame sequence=\"1\"/><keyFrame sequence=\"0\"/></keyFrames><sequences>"
        "<sequence isRoot=\"true\" name=\"root\"/><sequence isRoot=\"false\" parentKeyFrame=\"1\" name=\"lid\" "
        "triggerType=\"up\" zone_x=\"10\" zone_y=\"10\" zone_width=\"50\" zone_height=\"40\"/>"
        "</sequences></animation>"));
    // Picture 3 is not written, and key frame 3 belongs to lid.
    for (int i : {0, 1, 2, 4}) ASSERT_TRUE(rotalux::test::writeTextFile(folder + "/pictures/" + std::to_string(i) + ".jpg", "x"));
    // The file chooser hands this path to the saved-set import.
    files.dataFile = QString::fromStdString(folder + "/animationData.xml");
    CFrameSourceWorkflow workflow(options());
    ModalScript script({onSelection([](CSelectCameraDlg& d) {
        static_cast<QRadioButton*>(d.control(CSelectCameraDlg::kImportInput))->click();
        static_cast<QRadioButton*>(d.control(CSelectCameraDlg::kSavedSetImport))->click();
        d.pressNext();
    })});
    SourceWorkflow::Choice choice = workflow.chooseFrameSource(engine, &owner, nullptr, {});
    EXPECT_TRUE(script.finished());
    ASSERT_EQ(choice.outcome, SourceWorkflow::Outcome::imported);
    ASSERT_EQ(messages.warnings.size(), 1);
    EXPECT_TRUE(messages.warnings[0].contains(QString::fromStdString("lid：" + folder + "/pictures/3.jpg")))
        << messages.warnings[0].toStdString();
    engine.pause();
    ASSERT_EQ(engine.animation().sequences().size(), 2u);
    EXPECT_EQ(engine.animation().root()->keyFrames.size(), 3u);
    EXPECT_EQ(engine.animation().sequences()[1]->keyFrames.size(), 1u);
    EXPECT_EQ(engine.animation().sequences()[1]->zone, (Zone{10, 10, 60, 50}));
}

}  // namespace
}  // namespace Vortiq
