// The frame source selection: trial sources and their reuse, the failure hint, the checks
// behind Next in import mode, picture batches, the video import and the input switch.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "ui/opengl_control.h"
#include "capture/demo_turntable_source.h"
#include "capture/system.h"
#include "capture/test_videos.h"
#include "capture/video_import.h"
#include "core/settings.h"
#include "devices/fake_v4l2.h"
#include "devices/ui/frame_source_factory.h"
#include "devices/ui/select_camera_dlg.h"
#include "devices/ui/set_camera_dlg.h"
#include "dialog_test_support.h"
#include "support/temp_data_root.h"

// Sanitizer builds: the software GL driver behind the previews leaves allocations from code
// it has unloaded by the time leaks are checked, which no suppression can name; leak checking
// is off for this program (the other sanitizer checks stay on).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace Vortiq {
namespace {

namespace fs = std::filesystem;
using test::FakeCamera;
using test::FakeV4l2Backend;
using test::text;
using test::waitUntil;

// Starts with one camera (640x480 and 320x240) and camera input selected. maySwitch is the flag
// the dialog reads through options.maySwitchInputType and clears once Next gets through, so tests
// that pass Next more than once set it back to true.
class SelectCameraDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = backend->add(FakeCamera::yuyv({{640, 480}, {320, 240}}, "Desk Camera"));
        settings.setInputType(kCameraInput);
    }
    void TearDown() override { engine.quit(); }

    // givenSource is an existing source the dialog can reuse; when it is null, the dialog opens
    // every device itself.
    std::unique_ptr<CSelectCameraDlg> makeDialog(VideoSource* given = nullptr) {
        CSelectCameraDlg::Options options;
        options.settings = &settings;
        options.engine = &engine;
        options.givenSource = given;
        options.maySwitchInputType = &maySwitch;
        options.factory = &factory;
        options.messages = &messages;
        options.files = &files;
        options.screenHeight = 1080;
        auto dialog = std::make_unique<CSelectCameraDlg>(options);
        dialog->show();
        return dialog;
    }
    void chooseImport(CSelectCameraDlg& dialog, int importRadio) {
        static_cast<QRadioButton*>(dialog.control(CSelectCameraDlg::kImportInput))->click();
        static_cast<QRadioButton*>(dialog.control(importRadio))->click();
    }
    // Looks up a kind's row in deviceEntries over the factory's webcam names. The first matching
    // row is used, and -1 is returned when none matches.
    int rowOf(int32_t kind) const {
        const auto entries = deviceEntries(factory.webcamNames());
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind) return static_cast<int>(i);
        return -1;
    }

    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    System engine{nullptr, settings};
    std::shared_ptr<FakeV4l2Backend> backend = std::make_shared<FakeV4l2Backend>();
    std::shared_ptr<FakeCamera> camera;
    FrameSourceFactory factory{backend};
    test::RecordingPresenter messages;
    test::ScriptedFiles files;
    bool maySwitch = true;
};

// The dialog was given a demo turntable, so choosing that kind hands back the given source and
// creates nothing. Choosing the webcam opens a new source, and choosing the demo again closes that
// webcam and leaves the given source ready. Next stores the demo's name as LastDeviceName and
// clears maySwitch.
TEST_F(SelectCameraDlgTest, ChoosingTheGivenSourcesKindReusesItInsteadOfOpeningAnother) {
    DemoTurntableSource given;
    auto dialog = makeDialog(&given);
    dialog->chooseDevice(rowOf(kDemoTurntableKind));
    EXPECT_EQ(dialog->chosenSource(), &given);
    EXPECT_EQ(dialog->takeCreatedSource(), nullptr);

    dialog->chooseDevice(rowOf(0));
    ASSERT_NE(dialog->chosenSource(), nullptr);
    EXPECT_NE(dialog->chosenSource(), &given);
    EXPECT_EQ(camera->openCount(), 1);
    EXPECT_TRUE(dialog->control(CSelectCameraDlg::kNext)->isEnabled());

    // Going back to the given kind closes the webcam tried meanwhile.
    dialog->chooseDevice(rowOf(kDemoTurntableKind));
    EXPECT_EQ(dialog->chosenSource(), &given);
    EXPECT_EQ(camera->openCount(), 0);
    EXPECT_TRUE(given.isReady());

    dialog->pressNext();
    EXPECT_EQ(dialog->exitCode(), CSelectCameraDlg::kExitNext);
    EXPECT_EQ(settings.getString("View", "LastDeviceName"), "演示转盘");
    EXPECT_FALSE(maySwitch);
    EXPECT_TRUE(messages.warnings.isEmpty());
}

// Next works at once: the last device is opened when the dialog opens.
TEST_F(SelectCameraDlgTest, TheLastDeviceIsChosenWhenTheDialogOpens) {
    struct Case {
        const char* last;
        const char* expected;  // the chosen entry, empty for none
    } const cases[] = {{"演示转盘", "演示转盘(无需视频设备)"}, {"Desk Camera", "Desk Camera"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        settings.setString("View", "LastDeviceName", c.last);
        auto dialog = makeDialog();
        auto* device = static_cast<QComboBox*>(dialog->control(CSelectCameraDlg::kDevice));
        EXPECT_EQ(device->currentText(), QString::fromUtf8(c.expected));
        EXPECT_EQ(dialog->control(CSelectCameraDlg::kNext)->isEnabled(), *c.expected != 0);
        EXPECT_EQ(dialog->chosenSource() != nullptr, *c.expected != 0);
        if (*c.expected != 0)
            EXPECT_TRUE(waitUntil([&] { return dialog->chosenSource()->displayedFrame() != nullptr; }));
        dialog->pressCancel();
    }
}

// The preview width setting becomes 640, the webcam's largest offered width. takeCreatedSource
// moves the opened webcam out before the dialog is destroyed; the webcam stays open once and
// ready, and the engine keeps no source.
TEST_F(SelectCameraDlgTest, ChosenWebcamIsHandedOverAndShowsItsLivePicture) {
    auto dialog = makeDialog();
    dialog->chooseDevice(rowOf(0));
    ASSERT_NE(dialog->chosenSource(), nullptr);
    EXPECT_EQ(settings.getInt("View", "PreviewControlWidth", 0), 640);
    ASSERT_TRUE(waitUntil([&] { return dialog->chosenSource()->displayedFrame() != nullptr; }));
    dialog->pressNext();
    ASSERT_EQ(dialog->exitCode(), CSelectCameraDlg::kExitNext);
    std::unique_ptr<VideoSource> source = dialog->takeCreatedSource();
    dialog.reset();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isReady());
    EXPECT_EQ(camera->openCount(), 1);
    EXPECT_EQ(engine.source(), nullptr);
    EXPECT_EQ(settings.getString("View", "LastDeviceName"), "Desk Camera");
}

// Opening fails, so one warning with the device failure prefix appears, the device selection is
// cleared to -1 and Next is disabled.
TEST_F(SelectCameraDlgTest, DeviceThatDoesNotOpenShowsItsHintAndIsDeselected) {
    auto dialog = makeDialog();
    const int row = rowOf(0);
    camera->openable = false;  // listed, but gone by the time it is chosen
    dialog->chooseDevice(row);
    ASSERT_EQ(messages.warnings.size(), 1);
    EXPECT_TRUE(messages.warnings[0].startsWith(QStringLiteral("未能初始化视频设备:"))) << messages.warnings[0].toStdString();
    EXPECT_EQ(dialog->chosenSource(), nullptr);
    EXPECT_EQ(static_cast<QComboBox*>(dialog->control(CSelectCameraDlg::kDevice))->currentIndex(), -1);
    EXPECT_FALSE(dialog->control(CSelectCameraDlg::kNext)->isEnabled());
    dialog->pressNext();  // the N key may still reach it
    // Next without a source warns with string 181 and keeps the dialog open.
    EXPECT_EQ(messages.warnings.last(), text(181));
    EXPECT_TRUE(dialog->isVisible());
}

// Unplugging during the live preview is noticed without any call from the test. The only warning
// is string 181, and the webcam is closed and deselected.
TEST_F(SelectCameraDlgTest, UnpluggedWebcamIsDroppedWithTheReadErrorMessage) {
    auto dialog = makeDialog();
    dialog->chooseDevice(rowOf(0));
    ASSERT_NE(dialog->chosenSource(), nullptr);
    camera->unplugged = true;
    ASSERT_TRUE(waitUntil([&] { return !messages.warnings.isEmpty(); }));
    EXPECT_EQ(messages.warnings, QStringList{text(181)});
    EXPECT_EQ(dialog->chosenSource(), nullptr);
    EXPECT_FALSE(dialog->control(CSelectCameraDlg::kNext)->isEnabled());
    EXPECT_EQ(camera->openCount(), 0);
}

// maySwitch stays true because Next did not get through.
TEST_F(SelectCameraDlgTest, NextWithAnEmptyPictureListShowsTooFewPictures) {
    auto dialog = makeDialog();
    chooseImport(*dialog, CSelectCameraDlg::kPicturesImport);
    dialog->pressNext();
    EXPECT_EQ(messages.warnings, QStringList{text(256)});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->exitCode(), 0);
    EXPECT_TRUE(maySwitch);
}

// The data file in bare has no pictures folder beside it, so Next warns with string 280; choosing
// the file only records it. Next then accepts the folder that has pictures: it splits the path
// into folder and file name and stores the kind in the settings as 1.
TEST_F(SelectCameraDlgTest, SavedPictureSetNeedsItsPicturesFolder) {
    const std::string bare = root.file("bare"), saved = root.file("saved");
    ASSERT_TRUE(rotalux::test::writeTextFile(bare + "/animationData.xml", "<animation/>"));
    ASSERT_TRUE(rotalux::test::writeTextFile(saved + "/animationData.xml", "<animation/>"));
    fs::create_directories(saved + "/pictures");

    files.dataFile = QString::fromStdString(bare + "/animationData.xml");
    auto dialog = makeDialog();
    chooseImport(*dialog, CSelectCameraDlg::kSavedSetImport);
    EXPECT_TRUE(messages.warnings.isEmpty()) << "choosing the file imports nothing yet";
    EXPECT_EQ(dialog->exitCode(), 0);
    dialog->pressNext();
    EXPECT_EQ(messages.warnings, QStringList{text(280)});
    EXPECT_TRUE(dialog->isVisible());

    files.dataFile = QString::fromStdString(saved + "/animationData.xml");
    // The second click asks the file chooser again and picks up the new dataFile.
    static_cast<QRadioButton*>(dialog->control(CSelectCameraDlg::kSavedSetImport))->click();
    dialog->pressNext();
    EXPECT_EQ(dialog->exitCode(), CSelectCameraDlg::kExitNext);
    EXPECT_EQ(dialog->importFolder(), saved);
    EXPECT_EQ(dialog->dataFileName(), "animationData.xml");
    EXPECT_EQ(dialog->importKind(), ImportKind::savedPictureSet);
    EXPECT_EQ(settings.importKind(), 1);
}

// Each added batch is sorted by the number at the end of the file name and appended after the
// earlier batches: img3 before img12, then turn1, turn2, turn10. Plain text order would put turn10
// before turn2. readme.txt is left out of the folder batch.
TEST_F(SelectCameraDlgTest, PictureBatchesAreListedInTrailingNumberOrder) {
    const std::string folder = root.file("photos");
    for (const char* name : {"turn2.jpg", "turn10.jpg", "turn1.jpg", "readme.txt"})
        ASSERT_TRUE(rotalux::test::writeTextFile(folder + "/" + name, "x"));
    auto dialog = makeDialog();
    chooseImport(*dialog, CSelectCameraDlg::kPicturesImport);
    files.pictures = {QStringLiteral("/a/img12.png"), QStringLiteral("/a/img3.png")};
    static_cast<QPushButton*>(dialog->control(CSelectCameraDlg::kAddPictures))->click();
    files.folder = QString::fromStdString(folder);
    static_cast<QPushButton*>(dialog->control(CSelectCameraDlg::kAddFolder))->click();

    const QStringList expected = {QStringLiteral("/a/img3.png"), QStringLiteral("/a/img12.png"),
                                  QString::fromStdString(folder + "/turn1.jpg"),
                                  QString::fromStdString(folder + "/turn2.jpg"),
                                  QString::fromStdString(folder + "/turn10.jpg")};
    auto* list = static_cast<QTreeWidget*>(dialog->control(CSelectCameraDlg::kPictureList));
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i) shown.append(list->topLevelItem(i)->text(0));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(dialog->picturePaths().size(), 5u);

    // A folder without pictures is refused; clearing empties list and view.
    files.folder = QString::fromStdString(root.file("photos/none"));
    fs::create_directories(root.file("photos/none"));
    static_cast<QPushButton*>(dialog->control(CSelectCameraDlg::kAddFolder))->click();
    EXPECT_EQ(messages.warnings, QStringList{text(275)});
    static_cast<QPushButton*>(dialog->control(CSelectCameraDlg::kClearList))->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog->picturePaths().empty());
}

// A bar that turns once every 120 frames, 150 frames, one picture every 10 frames: 15
// pictures, of which one turn is 12. The file is extracted at Next, with the frame step
// typed after choosing it, to the same pictures as the command line's import.
TEST_F(SelectCameraDlgTest, VideoImportYieldsOnePictureEveryStepAndCutsToOneTurn) {
    const std::string video = root.file("turn.avi");
    ASSERT_TRUE(test::writeVideo(video, 150, test::turningBar(120)));
    settings.setInt("App", "FramesPerPicture", 30);
    struct Case {
        bool autoRemove;
        size_t pictures;
    } const cases[] = {{true, 12}, {false, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoRemove);
        auto dialog = makeDialog();
        chooseImport(*dialog, CSelectCameraDlg::kVideoFileImport);
        auto* autoRemove = static_cast<QCheckBox*>(dialog->control(CSelectCameraDlg::kAutoRemove));
        if (autoRemove->isChecked() != c.autoRemove) autoRemove->click();
        // The default passed is the opposite of the expected value, so the check fails unless the
        // click stored the setting.
        EXPECT_EQ(settings.getBool("App", "AutoRemove", !c.autoRemove), c.autoRemove);

        QSignalSpy finished(dialog.get(), &CSelectCameraDlg::videoImportFinished);
        files.videoFile = QString::fromStdString(video);
        static_cast<QPushButton*>(dialog->control(CSelectCameraDlg::kBrowse))->click();
        EXPECT_FALSE(dialog->importing()) << "choosing the file imports nothing yet";
        auto* step = static_cast<QLineEdit*>(dialog->control(CSelectCameraDlg::kFramesPerPicture));
        step->clear();
        // Typed after the file was chosen; the step used is the one in the field when Next is
        // pressed.
        QTest::keyClicks(step, QStringLiteral("10"));
        static_cast<QPushButton*>(dialog->control(CSelectCameraDlg::kNext))->click();
        EXPECT_TRUE(dialog->importing());
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(dialog->exitCode(), CSelectCameraDlg::kExitNext);
        ASSERT_EQ(dialog->picturePaths().size(), c.pictures);
        const VideoImportResult commandLine = importVideo(video, root.file("cli"), VideoImportOptions::fromSettings(settings));
        EXPECT_EQ(commandLine.pictures.size(), c.pictures) << "the command line's import of the same file";
        // Pictures are numbered from 0 in the run's video pictures folder, so the last is 11.jpg
        // with auto-remove and 14.jpg without.
        EXPECT_EQ(dialog->picturePaths().back(),
                  settings.runFolder(settings.videoPicturesFolder()) + "/" + std::to_string(c.pictures - 1) + ".jpg");
        EXPECT_TRUE(messages.warnings.isEmpty());
        // The successful Next cleared it, and the next case needs the input switch again.
        maySwitch = true;
    }
}

// A text file with an .avi name fails the import, whose end is awaited through
// videoImportFinished; the dialog stays open.
TEST_F(SelectCameraDlgTest, UnreadableVideoShowsTheImportFailure) {
    ASSERT_TRUE(rotalux::test::writeTextFile(root.file("broken.avi"), "not a video"));
    auto dialog = makeDialog();
    chooseImport(*dialog, CSelectCameraDlg::kVideoFileImport);
    QSignalSpy finished(dialog.get(), &CSelectCameraDlg::videoImportFinished);
    dialog->importVideoFile(QString::fromStdString(root.file("broken.avi")));
    ASSERT_TRUE(finished.wait(60000));
    // The program's failure text comes first; the reason the file was refused follows it.
    ASSERT_EQ(messages.warnings.size(), 1);
    EXPECT_TRUE(messages.warnings.front().startsWith(text(287)));
    EXPECT_GT(messages.warnings.front().size(), text(287).size());
    EXPECT_TRUE(dialog->isVisible());
}

// Before any Next both input modes can be chosen, Escape is swallowed and N counts as Next. That
// Next clears maySwitch, so a dialog opened afterwards disables both input radios, and the
// InputType setting stays at camera input.
TEST_F(SelectCameraDlgTest, InputTypeCanBeSwitchedOnlyUntilTheFirstNext) {
    {
        auto dialog = makeDialog();
        EXPECT_TRUE(dialog->control(CSelectCameraDlg::kImportInput)->isEnabled());
        dialog->chooseDevice(rowOf(kDemoTurntableKind));
        QTest::keyClick(dialog.get(), Qt::Key_Escape);  // swallowed
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog.get(), Qt::Key_N);
        EXPECT_EQ(dialog->exitCode(), CSelectCameraDlg::kExitNext);
    }
    auto dialog = makeDialog();
    EXPECT_FALSE(dialog->control(CSelectCameraDlg::kCameraInput)->isEnabled());
    EXPECT_FALSE(dialog->control(CSelectCameraDlg::kImportInput)->isEnabled());
    EXPECT_EQ(settings.getInt("View", "InputType", 0), kCameraInput);
}

// While a device is chosen the engine has it as its source. Cancel detaches it, and the trial
// webcam is closed only once the dialog is destroyed.
TEST_F(SelectCameraDlgTest, CancelLeavesTheEngineWithoutASourceAndClosesTheTrial) {
    auto dialog = makeDialog();
    dialog->chooseDevice(rowOf(0));
    ASSERT_EQ(engine.source(), dialog->chosenSource());
    dialog->pressCancel();
    EXPECT_EQ(dialog->exitCode(), CSelectCameraDlg::kExitCancel);
    EXPECT_EQ(engine.source(), nullptr);
    dialog.reset();
    EXPECT_EQ(camera->openCount(), 0);
}

// On a 1366 x 768 screen both dialogs and their buttons stay within the screen in every
// mode, also when they open again after a large camera picture was stored.
TEST_F(SelectCameraDlgTest, DialogsFitA1366x768ScreenAtEveryOpening) {
    // The usable height is 768 minus the style's title bar height.
    const QSize screen(1366, 768 - QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // Checks the dialog's size and that each visible button, found by its object name control<id>,
    // lies entirely inside the dialog. Buttons hidden in the current mode are skipped.
    auto within = [&](QDialog& dialog, std::initializer_list<int> buttons) {
        SCOPED_TRACE(dialog.windowTitle().toStdString());
        EXPECT_LE(dialog.width(), screen.width());
        EXPECT_LE(dialog.height(), screen.height());
        for (int id : buttons) {
            QWidget* button = dialog.findChild<QWidget*>(QStringLiteral("control%1").arg(id));
            ASSERT_NE(button, nullptr) << id;
            if (!button->isVisibleTo(&dialog)) continue;
            const QRect inDialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog.rect().contains(inDialog)) << id;
        }
    };
    DemoTurntableSource demo;
    // A demo source at 1920x1080, larger than the screen, is the given source in every opening.
    demo.setFrameSize(1920, 1080);
    struct Stored {
        int32_t width, height;
    } const storedSizes[] = {{640, 480}, {1920, 1080}, {3000, 2000}};
    for (const Stored& stored : storedSizes) {
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(std::to_string(stored.width) + " opening " + std::to_string(opening));
            settings.setInt("View", "PreviewControlWidth", stored.width);
            settings.setInt("View", "PreviewControlHeight", stored.height);
            settings.setInputType(kCameraInput);
            // Reset each opening so chooseImport can use the input switch every time.
            maySwitch = true;
            CSelectCameraDlg::Options options;
            options.settings = &settings;
            options.engine = &engine;
            options.givenSource = &demo;
            options.maySwitchInputType = &maySwitch;
            options.factory = &factory;
            options.messages = &messages;
            options.files = &files;
            options.screenWidth = 1366;
            options.screenHeight = 768;
            CSelectCameraDlg dialog(options);
            dialog.show();
            const std::initializer_list<int> buttons = {CSelectCameraDlg::kNext, CSelectCameraDlg::kCancel,
                                                        CSelectCameraDlg::kRefresh, CSelectCameraDlg::kBrowse,
                                                        CSelectCameraDlg::kAddFolder};
            within(dialog, buttons);
            dialog.chooseDevice(rowOf(kDemoTurntableKind));
            within(dialog, buttons);
            for (int kind : {CSelectCameraDlg::kVideoFileImport, CSelectCameraDlg::kPicturesImport}) {
                chooseImport(dialog, kind);
                within(dialog, buttons);
            }
            // Screenshots are saved for one opening only.
            if (stored.width == 1920 && opening == 1)
                dialog.grab().save(QDir::current().filePath(QStringLiteral("select_camera_dlg_1366x768.png")));
            dialog.pressCancel();

            CSetCameraDlg::Options setOptions;
            setOptions.settings = &settings;
            setOptions.engine = &engine;
            setOptions.source = &demo;
            setOptions.messages = &messages;
            setOptions.screenWidth = 1366;
            setOptions.screenHeight = 768;
            CSetCameraDlg setDialog(setOptions);
            setDialog.show();
            // The settings step has its own Previous, Next and Cancel buttons to check.
            within(setDialog, {CSetCameraDlg::kPrevious, CSetCameraDlg::kNext, CSetCameraDlg::kCancel});
            if (stored.width == 1920 && opening == 1)
                setDialog.grab().save(QDir::current().filePath(QStringLiteral("set_camera_dlg_1366x768.png")));
        }
    }
}

TEST_F(SelectCameraDlgTest, ScreenshotOfTheSelection) {
    auto dialog = makeDialog();
    dialog->chooseDevice(rowOf(kDemoTurntableKind));
    // Waits for the window to be exposed and for the first preview frame before grabbing, so the
    // screenshot holds a live picture.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(waitUntil([&] { return dialog->chosenSource()->displayedFrame() != nullptr; }));
    QTest::qWait(300);  // a few frames drawn
    const QString file = QDir::current().filePath(QStringLiteral("select_camera_dlg.png"));
    EXPECT_TRUE(dialog->grab().save(file));
    chooseImport(*dialog, CSelectCameraDlg::kPicturesImport);
    dialog->addPictureBatch({QStringLiteral("/photos/turn1.jpg"), QStringLiteral("/photos/turn2.jpg")});
    EXPECT_TRUE(dialog->grab().save(QDir::current().filePath(QStringLiteral("select_camera_dlg_pictures.png"))));
}

}  // namespace
}  // namespace Vortiq
