// Saving from the main window against a recorded turn of the demo turntable: the dialog after
// the turn, the save settings, the progress with the GIF size loop, the confirmation, the
// validation of the sequences, the question on closing, and bad targets and sources.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/vortiq_dlg.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "publish/root_frame_selection.h"
#include "publish/ui/save_ok_dlg.h"
#include "support/held_http_server.h"
#include "support/temp_data_root.h"
#include "ui/dialog_services.h"
#include "vortiq_test_support.h"

// AddressSanitizer reads this hook at start-up; for this test program, leak reports are off while
// its other checks stay on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

namespace fs = std::filesystem;
using Vortiq::SaveSettingsLogic;
using Vortiq::SaveType;
using test::waitFor;

// String-table text by number, so warnings and captions are compared with exactly what the window
// loads.
QString str(int number) { return QString::fromStdString(loadString(number)); }

// Saves a picture of the widget beside the test program, for a person to look at.
void grab(QWidget& widget, const char* name) {
    // Written beside the test program under the name given; the result of save is ignored, so
    // these pictures never fail a test.
    widget.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/") + QString::fromUtf8(name));
}

// Each test records one turn of the demo turntable through the real window, with prompts and save
// dialogs answered by script, and saves into out_ under a temporary root.
class SaveWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Applied in SetUp, so the short turn timing is in place before any test builds its
        // window.
        test::useShortTurnTiming(settings_);
        out_ = fs::path(root_.path()) / "out";
        fs::create_directories(out_);
    }

    // A window whose turn of the demo turntable is recorded and stopped; the dialog after
    // the turn answers with step (0: not answered).
    std::unique_ptr<CVortiqDlg> recordedWindow(int step = CBuildCompleteDlg::kNothing) {
        // Stored before the window exists, so the dialog after the turn already has its answer
        // when the turn finishes.
        saves_.buildCompleteStep = step;
        CVortiqDlg::Options options;
        options.clock = &clock_;
        options.prompts = &prompts_;
        options.saveDialogs = &saves_;
        options.screenHeight = 768;
        // The scene runs on clock_, the same clock handed to the window, so both see one time.
        options.chooseSource = [this](Clock&) {
            return test::shortTurnScene(clock_);
        };
        auto window = std::make_unique<CVortiqDlg>(options);
        // Counts each engine message the window has handled, keyed by message id; the waits in
        // these tests poll this map.
        QObject::connect(window.get(), &CVortiqDlg::engineMessageHandled, [this](int m) { ++handled_[m]; });
        window->resize(1366, 740);
        window->show();
        // Record is clicked only once the window is Ready and has a current sequence.
        EXPECT_TRUE(waitFor([&] { return window->state() == CaptureState::Ready && window->logic().currentSequence(); }));
        static_cast<QPushButton*>(window->control(CVortiqDlg::kRecord))->click();
        // Returns only after exactly one WM_TURN_FINISHED has been handled, so the turn is
        // recorded and stopped and the dialog after the turn has been answered.
        EXPECT_TRUE(waitFor([&] { return handled_[WM_TURN_FINISHED] == 1; }));
        return window;
    }

    // Save settings answered by choosing type and path and pressing OK; a refused OK cancels.
    void answerSettings(SaveType type, const fs::path& path, std::function<void(SaveSettingsLogic&)> more = {}) {
        // Captures by value, so type, path and more outlive this call; the lambda runs each time
        // the window opens the save settings.
        saves_.settings = [=](CSaveSettingsDlg& dialog) {
            // Maps the save type to its radio button; any type not named here falls back to the
            // picture set.
            const int radio = type == SaveType::flash   ? CSaveSettingsDlg::kFlash
                              : type == SaveType::gif   ? CSaveSettingsDlg::kGif
                              : type == SaveType::html5 ? CSaveSettingsDlg::kHtml5
                                                        : CSaveSettingsDlg::kPictures;
            static_cast<QRadioButton*>(dialog.control(radio))->click();
            if (more) {
                more(dialog.logic());
                // Called only after the logic was changed directly, before OK is pressed.
                dialog.showLogic();
            }
            static_cast<QLineEdit*>(dialog.control(CSaveSettingsDlg::kPath))->setText(QString::fromStdString(path.string()));
            dialog.clickOk();
            // Anything other than kOk, such as an OK that validation refused, is reported as
            // kCancel, so the window treats it as a cancelled save.
            return dialog.result() == SaveSettingsLogic::kOk ? int(SaveSettingsLogic::kOk) : int(SaveSettingsLogic::kCancel);
        };
    }

    test::TempDataRoot root_;
    // A reference to the Settings singleton rather than a per-test object, so values the window
    // stores (NextStep, FileType, the GIF keys) are read back through the same instance.
    Settings& settings_ = Settings::instance();
    // The manual clock starts at 10000 and is shared by the window and the scene.
    ManualClock clock_{10000};
    test::ScriptedPrompts prompts_;
    test::ScriptedSaveDialogs saves_;
    std::map<int, int> handled_;
    fs::path out_;
};

// The page opened in headless Chromium: the viewer has loaded every picture of the page.
void expectPageShowsItsPictures(const fs::path& page, int pictures) {
    // findExecutable searches PATH; without chromium, GTEST_SKIP leaves this helper and marks the
    // calling test as skipped.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) GTEST_SKIP() << "no chromium to open the page";
    QProcess browser;
    // --dump-dom prints the DOM after loading; --virtual-time-budget=300 gives the page's scripts
    // 300 ms of virtual time first; --allow-file-access-from-files lets the page load the pictures
    // beside it through file URLs.
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--allow-file-access-from-files"), QStringLiteral("--virtual-time-budget=300"),
                             QStringLiteral("--dump-dom"), QUrl::fromLocalFile(QString::fromStdString(page.string())).toString()});
    // Up to 60 s for the browser to exit; the output is read only after it has finished.
    ASSERT_TRUE(browser.waitForFinished(60000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    // The viewer turns on by itself, so the picture shown is one of the page's own small ones
    // once every picture has loaded.
    const QString viewer = dom.mid(dom.indexOf(QStringLiteral("id=\"viewer\"")), 900);
    // aria-busy="false" together with data-loaded equal to the number of small pictures means
    // every picture finished loading.
    EXPECT_TRUE(viewer.contains(QStringLiteral("aria-busy=\"false\""))) << viewer.toStdString();
    EXPECT_TRUE(viewer.contains(QStringLiteral("data-loaded=\"%1\"").arg(pictures))) << viewer.toStdString();
    EXPECT_TRUE(viewer.contains(QStringLiteral("b_files/small/"))) << viewer.toStdString();
}

TEST_F(SaveWorkflowTest, RecordedTurnSavedAsHtml5FromTheDialogAfterTheTurn) {
    // Quotes, a command substitution, spaces and Chinese characters in the name.
    const fs::path page = out_ / "展示 \"a\" $(touch pwned) b.html";
    answerSettings(SaveType::html5, page);
    saves_.onProgress = [](CSaveProgressDlg& dialog) { grab(dialog, "save_progress_dlg.png"); };
    auto window = recordedWindow(CBuildCompleteDlg::kSave);
    // No explicit save call: answering the dialog after the turn with kSave starts the save, so
    // the test waits for its confirmation.
    ASSERT_TRUE(waitFor([&] { return !saves_.confirmations.empty(); }));
    EXPECT_EQ(saves_.buildCompleteShown, 1);
    EXPECT_EQ(saves_.results, std::vector<int>{CSaveProgressDlg::kResultSuccess});
    EXPECT_EQ(saves_.captions.front(), str(152));
    EXPECT_EQ(saves_.confirmations[0].type, SaveType::html5);
    EXPECT_EQ(saves_.confirmations[0].outputPath, page.string());
    EXPECT_TRUE(fs::is_regular_file(page));
    EXPECT_FALSE(fs::exists(out_ / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(settings_.getInt("App", "NextStep", 0), 1);
    EXPECT_EQ(settings_.getInt("Save", "FileType", 0), static_cast<int>(SaveType::html5));
    window->engine().pause();
    // A finished save clears the engine's modified flag.
    EXPECT_FALSE(window->engine().isModified());
    window->engine().resume();
    const int pictures = static_cast<int>(std::distance(
        fs::directory_iterator(page.parent_path() / "展示 \"a\" $(touch pwned) b_files" / "small"), fs::directory_iterator()));
    EXPECT_GE(pictures, 10);
    expectPageShowsItsPictures(page, pictures);
}

TEST_F(SaveWorkflowTest, GifOverItsLimitIsSavedAgainWithFewerRootFramesOrFailsWithTheWarning) {
    auto window = recordedWindow();
    // Without a limit first, to learn the size of the whole turn.
    answerSettings(SaveType::gif, out_ / "full.gif", [](SaveSettingsLogic& l) { l.setLimitFileSize(false); });
    window->save();
    ASSERT_EQ(saves_.confirmations.size(), 1u)
        << (prompts_.questions.empty() ? "" : prompts_.questions[0].toStdString());
    // Saved first with no limit, so this size is the size of the whole turn as a GIF.
    const auto full = static_cast<double>(fs::file_size(out_ / "full.gif"));
    // The unlimited save stores the number of root frames it used, which is the count the limited
    // save must go below.
    const int32_t allFrames = settings_.getInt("GIF", "RootFrames", 0);

    // 60% of the full size in megabytes: a 2,000,000-byte GIF gives 1,200,000 bytes, about 1.144
    // MB.
    const double limitMb = full * 0.6 / 1048576.0;
    answerSettings(SaveType::gif, out_ / "fits.gif", [&](SaveSettingsLogic& l) {
        l.setLimitFileSize(true);
        l.setMaxFileSizeMb(limitMb);
    });
    saves_.captions.clear();
    window->save();
    ASSERT_EQ(saves_.confirmations.size(), 2u);
    // Caption 155 among the progress captions shows that the size loop ran.
    EXPECT_NE(std::find(saves_.captions.begin(), saves_.captions.end(), str(155)), saves_.captions.end());
    // The limit is what the dialog stored: its box shows megabytes to two places.
    const int storedLimit = settings_.getInt("GIF", "MaxFileSize", 0);
    // The dialog keeps megabytes to two places, so the stored byte count can differ from the exact
    // limit by up to 0.005 MB; the 0.006 MB tolerance covers that rounding.
    EXPECT_NEAR(storedLimit, limitMb * 1048576.0, 0.006 * 1048576.0);
    // The file must fit the limit that was stored, not the exact one computed above.
    EXPECT_LE(fs::file_size(out_ / "fits.gif"), static_cast<uintmax_t>(storedLimit));
    window->engine().pause();
    int32_t selected = 0;
    // Counts the root frames the fitting save left selected; fewer than the full save used shows
    // that frames were dropped to fit.
    for (const Vortiq::KeyFrame* k : window->engine().animation().root()->keyFrames) selected += k->selected;
    window->engine().resume();
    EXPECT_LT(selected, allFrames);

    // A limit no frame count can meet: the warning, and no confirmation.
    answerSettings(SaveType::gif, out_ / "never.gif", [](SaveSettingsLogic& l) {
        l.setLimitFileSize(true);
        // 0.0001 MB is about 105 bytes, which no frame count reaches, so the loop ends in failure
        // with warning 154 and no third confirmation.
        l.setMaxFileSizeMb(0.0001);
    });
    prompts_ = {};
    window->save();
    EXPECT_EQ(saves_.confirmations.size(), 2u);
    EXPECT_EQ(saves_.results.back(), CSaveProgressDlg::kResultFailure);
    EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(154)});
}

// A logo at a web address that cannot be fetched does not cost the save: the GIF is written
// and confirmed, and the user is told which logo is missing and why.
TEST_F(SaveWorkflowTest, GifWithAnUnreachableLogoIsSavedAndTheMissingLogoIsShown) {
    // A port whose connections are refused; port 0 would mean none was obtained.
    test::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string address = refusing.url("/logo.png");
    ASSERT_TRUE(settings_.setString("Logo", "Address", address));
    auto window = recordedWindow();
    answerSettings(SaveType::gif, out_ / "no-logo.gif", [](SaveSettingsLogic& l) { l.setLimitFileSize(false); });
    window->save();
    ASSERT_EQ(saves_.confirmations.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(out_ / "no-logo.gif"));
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    // The warning must name the logo's address, so the user knows which logo is missing.
    EXPECT_TRUE(prompts_.warnings[0].contains(QString::fromStdString(address))) << prompts_.warnings[0].toStdString();
}

TEST_F(SaveWorkflowTest, PicturesConfirmWithTheirDataFileAndAnExistingSetIsReplacedOnlyAfterAsking) {
    auto window = recordedWindow();
    const fs::path set = out_ / "set";
    answerSettings(SaveType::pictures, set);
    window->save();
    ASSERT_EQ(saves_.confirmations.size(), 1u);
    // For a picture set the confirmation selects animationData.xml inside the chosen folder.
    EXPECT_EQ(fs::path(saves_.confirmations[0].selectPath), set / "animationData.xml");
    EXPECT_TRUE(fs::is_regular_file(set / "pictures" / "0.jpg"));

    // Again into the same folder: asked first; No writes nothing.
    const auto written = fs::last_write_time(set / "animationData.xml");
    prompts_ = {};
    prompts_.answers = {QMessageBox::No};
    window->save();
    // Question 249 is asked once, before anything is written.
    EXPECT_EQ(prompts_.questions, std::vector<QString>{str(249)});
    EXPECT_EQ(saves_.confirmations.size(), 1u);
    EXPECT_EQ(fs::last_write_time(set / "animationData.xml"), written);
}

TEST_F(SaveWorkflowTest, AnExistingGifIsReplacedOnlyAfterAskingAndOnlyByAFinishedSave) {
    auto window = recordedWindow();
    const fs::path gif = out_ / "old.gif";
    std::ofstream(gif) << "the old animation";
    // Reads the whole file afresh on each call, so every check sees the current contents.
    const auto oldContent = [&] {
        std::ifstream in(gif);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // limit(mb) builds a tweak for the settings logic: mb of 0 turns the limit off, a positive mb
    // turns it on at that size.
    const auto limit = [](double mb) {
        return [mb](SaveSettingsLogic& l) {
            l.setLimitFileSize(mb > 0);
            l.setMaxFileSizeMb(mb);
        };
    };
    // The replace question is entry 247 formatted with the GIF's own path.
    const QString replace = QString::fromStdString(loadString(247, gif.string()));

    // No: nothing is written.
    prompts_.answers = {QMessageBox::No};
    answerSettings(SaveType::gif, gif, limit(0));
    window->save();
    EXPECT_EQ(prompts_.questions, std::vector<QString>{replace});
    EXPECT_EQ(oldContent(), "the old animation");

    // Yes, but the save fails (no frame count meets the limit): the old file is kept.
    prompts_ = {};
    prompts_.answers = {QMessageBox::Yes};
    answerSettings(SaveType::gif, gif, limit(0.0001));
    window->save();
    EXPECT_EQ(prompts_.questions, std::vector<QString>{replace});
    EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(154)});
    // Even after Yes, a save that fails keeps the old file, so the old file is replaced only by a
    // save that finished.
    EXPECT_EQ(oldContent(), "the old animation");

    // Yes and a finished save: the new animation takes its place.
    prompts_ = {};
    prompts_.answers = {QMessageBox::Yes};
    answerSettings(SaveType::gif, gif, limit(0));
    window->save();
    ASSERT_EQ(saves_.confirmations.size(), 1u);
    // Every GIF starts with the "GIF" signature, so these three bytes show the new animation
    // replaced the placeholder text.
    EXPECT_EQ(oldContent().substr(0, 3), "GIF");
    EXPECT_TRUE(saves_.confirmations[0].outputPath == gif.string());
}

TEST_F(SaveWorkflowTest, ValidationSelectsTheSequenceThatCannotBeSaved) {
    auto window = recordedWindow();
    auto* tree = static_cast<QTreeWidget*>(window->control(CVortiqDlg::kTree));
    struct Case {
        std::function<void(Vortiq::Sequence&)> spoil;
        int message;
    };
    // An empty name must give warning 188 and a trigger type of 0 must give 191.
    const Case cases[] = {{[](Vortiq::Sequence& s) { s.name.clear(); }, 188},
                          {[](Vortiq::Sequence& s) { s.triggerType = 0; }, 191}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The engine is paused around every read or write of the animation, since its thread uses
        // the animation too; the same pattern holds throughout these tests.
        window->engine().pause();
        Vortiq::Sequence& root = *window->engine().animation().root();
        const std::string name = root.name;
        const int32_t trigger = root.triggerType;
        c.spoil(root);
        window->engine().resume();
        // Cleared first, so a selected root item afterwards shows that validation selected it.
        tree->clearSelection();
        prompts_ = {};
        saves_.settingsShown = 0;
        // The save must stop at validation: one warning, no save settings shown.
        window->save();
        EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(c.message)});
        EXPECT_EQ(saves_.settingsShown, 0);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
        window->engine().pause();
        // Restored before the next case, so each case fails only for its own reason.
        root.name = name;
        root.triggerType = trigger;
        window->engine().resume();
    }
}

TEST_F(SaveWorkflowTest, BadTargetsAndAFailingSourceNeverConfirmAndKeepTheAnimation) {
    auto window = recordedWindow();
    std::ofstream(out_ / "plain") << "a file";
    struct Case {
        SaveType type;
        fs::path path;
        QString warning;
    };
    // Targets below a plain file and below a missing /proc path give 245; a GIF named .txt gives
    // 329.
    std::vector<Case> cases = {{SaveType::gif, out_ / "plain" / "below.gif", str(245)},
                               {SaveType::pictures, out_ / "plain" / "set", str(245)},
                               {SaveType::pictures, "/proc/rotalux-no-such/set", str(245)},
                               {SaveType::gif, out_ / "wrong.txt", str(329)}};
    // Folders that exist but take no file, whoever runs the test.
    if (fs::is_directory("/sys/kernel")) {
        // The permission warning is entry 246 formatted with the folder's path.
        const auto noPermission = [](const char* folder) { return QString::fromStdString(loadString(246, folder)); };
        cases.push_back({SaveType::gif, "/sys/kernel/rotalux.gif", noPermission("/sys/kernel")});
        cases.push_back({SaveType::pictures, "/sys/kernel", noPermission("/sys/kernel")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        prompts_ = {};
        // Yes to any question to create the folder, so each failure comes from the target itself
        // and not from a refused creation.
        prompts_.answers = {QMessageBox::Yes};  // create the folder if asked
        answerSettings(c.type, c.path);
        window->save();
        ASSERT_FALSE(prompts_.warnings.empty());
        EXPECT_EQ(prompts_.warnings.back(), c.warning);
        EXPECT_TRUE(saves_.confirmations.empty());
    }

    // The pictures vanish under the save: a failure with its reason, the animation as it was.
    window->engine().pause();
    Vortiq::Sequence& root = *window->engine().animation().root();
    const size_t frames = root.keyFrames.size();
    // The key frames stay in the animation while their pictures are deleted from disk.
    for (Vortiq::KeyFrame* k : root.keyFrames) fs::remove(k->currentPicturePath());
    window->engine().resume();
    prompts_ = {};
    answerSettings(SaveType::pictures, out_ / "lost");
    window->save();
    EXPECT_EQ(saves_.results.back(), CSaveProgressDlg::kResultFailure);
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    // The warning begins with entry 153 and may carry the reason after it.
    EXPECT_TRUE(prompts_.warnings[0].startsWith(str(153))) << prompts_.warnings[0].toStdString();
    EXPECT_TRUE(saves_.confirmations.empty());
    window->engine().pause();
    // A failed save keeps the modified flag and every key frame.
    EXPECT_TRUE(window->engine().isModified());
    EXPECT_EQ(window->engine().animation().root()->keyFrames.size(), frames);
    window->engine().resume();
}

TEST_F(SaveWorkflowTest, ClosingWithChangesAsksAndAnUnfinishedSaveKeepsTheWindowOpen) {
    auto window = recordedWindow();
    // Yes, then the save settings are cancelled: nothing saved, the window stays.
    prompts_.answers = {QMessageBox::Yes};
    // Yes to question 187 opens the save settings; with no settings answer scripted in this test
    // they end without a save, so the close is refused and the engine keeps running.
    EXPECT_FALSE(window->closeRequested());
    EXPECT_EQ(prompts_.questions, std::vector<QString>{str(187)});
    EXPECT_EQ(saves_.settingsShown, 1);
    EXPECT_FALSE(window->engine().hasExited());

    // Yes and a finished save: the window closes.
    prompts_ = {};
    prompts_.answers = {QMessageBox::Yes};
    answerSettings(SaveType::pictures, out_ / "closing");
    // With settings answered, the save finishes and the close goes ahead.
    EXPECT_TRUE(window->closeRequested());
    EXPECT_EQ(saves_.confirmations.size(), 1u);
}

TEST_F(SaveWorkflowTest, AnAnimationOfSnapshotsAloneIsSavedAsAPictureSet) {
    auto window = recordedWindow();
    // Two snapshots, then every root frame marked as beyond the turn: nothing of the turn is left.
    window->engine().pause();
    Vortiq::Animation& animation = window->engine().animation();
    Vortiq::Sequence& root = *animation.root();
    fs::create_directories(out_ / "shots");
    for (int i = 0; i < 2; ++i) {
        const fs::path shot = out_ / "shots" / ("shot" + std::to_string(i) + ".jpg");
        // Each snapshot is a copy of a root key frame's picture, added with no sequence so that it
        // is not part of the turn.
        fs::copy_file(root.keyFrames[size_t(i)]->currentPicturePath(), shot);
        animation.addSnapshot(animation.makeKeyFrame(shot.string(), nullptr));
    }
    // Every root frame marked deleted leaves the turn empty; only the two snapshots remain to be
    // saved.
    for (Vortiq::KeyFrame* k : root.keyFrames) k->deleted = true;
    window->engine().setModified(true);
    window->engine().resume();

    // The outputs that show the turn refuse, saying why; the picture set saves the snapshots.
    answerSettings(SaveType::gif, out_ / "snaps.gif");
    window->save();
    // A GIF shows the turn, so it refuses with the text snapshotsAloneRefusal returns and is never
    // confirmed.
    EXPECT_EQ(prompts_.warnings, std::vector<QString>{QString::fromStdString(Vortiq::snapshotsAloneRefusal())});
    EXPECT_TRUE(saves_.confirmations.empty());

    prompts_ = {};
    answerSettings(SaveType::pictures, out_ / "snaps");
    window->save();
    EXPECT_TRUE(prompts_.warnings.empty()) << prompts_.warnings[0].toStdString();
    ASSERT_EQ(saves_.confirmations.size(), 1u);
    EXPECT_EQ(fs::path(saves_.confirmations[0].selectPath), out_ / "snaps" / "animationData.xml");
    EXPECT_TRUE(fs::is_regular_file(out_ / "snaps" / "pictures" / "0.jpg"));
    EXPECT_TRUE(fs::is_regular_file(out_ / "snaps" / "pictures" / "1.jpg"));
    // Only pictures 0 and 1: the deleted root frames are not written.
    EXPECT_FALSE(fs::exists(out_ / "snaps" / "pictures" / "2.jpg"));
    std::ifstream in(out_ / "snaps" / "animationData.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t snapshots = 0;
    // Each search restarts one character past the last match, so every snapshot="true" attribute
    // is counted once.
    for (size_t at = xml.find("snapshot=\"true\""); at != std::string::npos; at = xml.find("snapshot=\"true\"", at + 1))
        ++snapshots;
    EXPECT_EQ(snapshots, 2u) << xml;
    window->engine().pause();
    // The picture set that was written clears the modified flag.
    EXPECT_FALSE(window->engine().isModified());
    window->engine().resume();
}

// The Browse dialogs answered in turn, as a user would pick in them.
class ScriptedFiles final : public FileChooser {
public:
    // The open dialogs are never used by these tests and answer as if cancelled.
    QString openVideoFile(QWidget*) override { return {}; }
    QString openDataFile(QWidget*) override { return {}; }
    QStringList openPictures(QWidget*) override { return {}; }
    QString chooseFolder(QWidget*) override { return {}; }
    // Records the filter and the proposed path together, so a test can check both of what Browse
    // was asked.
    QString saveFile(QWidget*, const QString& proposed, const QString& filter) override {
        asked.push_back(filter + QStringLiteral(" ") + proposed);
        return next();
    }
    QString chooseFolderFrom(QWidget*, const QString& proposed) override {
        asked.push_back(QStringLiteral("folder ") + proposed);
        return next();
    }
    // Hands out the scripted answers in order; once they run out it returns an empty string, which
    // the dialog receives as a cancelled Browse.
    QString next() {
        if (answers.empty()) return {};
        const QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<QString> answers;
    std::vector<QString> asked;
};

TEST_F(SaveWorkflowTest, BrowseChoosesTheTargetAndInsistsOnTheTypesExtension) {
    auto window = recordedWindow();
    ScriptedFiles files;
    const auto browseThenOk = [&](int radio) {
        // radio is copied because browseThenOk's parameter ends with the call; files and saves_
        // are fixture objects taken by reference.
        saves_.settings = [&, radio](CSaveSettingsDlg& dialog) {
            static_cast<QRadioButton*>(dialog.control(radio))->click();
            // The chooser is set before Browse is clicked, so the dialog asks the script instead
            // of opening a real file dialog.
            dialog.setFileChooser(&files);
            static_cast<QPushButton*>(dialog.control(CSaveSettingsDlg::kBrowse))->click();
            dialog.clickOk();
            return dialog.result() == SaveSettingsLogic::kOk ? int(SaveSettingsLogic::kOk) : int(SaveSettingsLogic::kCancel);
        };
    };
    // A GIF: a wrong extension is refused and the dialog asked again; a name without one gets ".gif".
    const QString named = QString::fromStdString((out_ / "转盘 \"1\"").string());
    // The first answer, turn.txt, must be refused with 329 and Browse asked again; the second has
    // no extension and must get ".gif" appended.
    files.answers = {QString::fromStdString((out_ / "turn.txt").string()), named};
    browseThenOk(CSaveSettingsDlg::kGif);
    window->save();
    ASSERT_EQ(files.asked.size(), 2u);
    EXPECT_TRUE(files.asked[0].startsWith(QStringLiteral("GIF(*.gif) "))) << files.asked[0].toStdString();
    EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(329)});
    ASSERT_EQ(saves_.confirmations.size(), 1u);
    EXPECT_EQ(saves_.confirmations[0].outputPath, named.toStdString() + ".gif");
    EXPECT_TRUE(fs::is_regular_file(named.toStdString() + ".gif"));

    // A picture set goes into the folder chosen, starting from the proposed one; a cancelled
    // Browse keeps the proposed path.
    files = {};
    files.answers = {QString::fromStdString((out_ / "chosen").string())};
    browseThenOk(CSaveSettingsDlg::kPictures);
    window->save();
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_TRUE(files.asked[0].startsWith(QStringLiteral("folder "))) << files.asked[0].toStdString();
    ASSERT_EQ(saves_.confirmations.size(), 2u);
    EXPECT_EQ(saves_.confirmations[1].outputPath, (out_ / "chosen").string());
    EXPECT_TRUE(fs::is_regular_file(out_ / "chosen" / "animationData.xml"));

    files = {};
    std::string proposed;
    // Browse with no answers left returns empty; the path must keep its proposed value, and
    // kCancel ends the save with nothing written.
    saves_.settings = [&](CSaveSettingsDlg& dialog) {
        static_cast<QRadioButton*>(dialog.control(CSaveSettingsDlg::kHtml5))->click();
        dialog.setFileChooser(&files);
        proposed = static_cast<QLineEdit*>(dialog.control(CSaveSettingsDlg::kPath))->text().toStdString();
        dialog.clickBrowse();
        EXPECT_EQ(static_cast<QLineEdit*>(dialog.control(CSaveSettingsDlg::kPath))->text().toStdString(), proposed);
        return int(SaveSettingsLogic::kCancel);
    };
    window->save();
    ASSERT_EQ(files.asked.size(), 1u);
    // For HTML5 the chooser must be offered the HTML filter and the proposed path unchanged.
    EXPECT_EQ(files.asked[0].toStdString(), "HTML(*.html) " + proposed);
}

std::string flashToolsFolder() {
    const char* tools = std::getenv("ROTALUX_TOOLS_DIR");
    const char* home = std::getenv("HOME");
    // ROTALUX_TOOLS_DIR when set and not empty, else $HOME/.cache/rotalux-tools, using "/" as home
    // when HOME is unset.
    return tools && *tools ? tools : std::string(home ? home : "/") + "/.cache/rotalux-tools";
}

TEST_F(SaveWorkflowTest, FlashIsSavedInBothFormsAndItsConfirmationOpensTheWizard) {
    // The compiler makes the single file; the same toolchain builds the players the data
    // folder's preview page needs.
    const char* program = std::getenv("ROTALUX_PROGRAM_DIR");
    // Skipped unless mxmlc is executable and the preview player exists beside the program.
    if (access((flashToolsFolder() + "/flash/bin/mxmlc").c_str(), X_OK) != 0 || program == nullptr ||
        !fs::is_regular_file(fs::path(program) / "Flash" / "Preview" / "PreviewVir3OZodudi.swf"))
        GTEST_SKIP() << "the Flash toolchain is not installed (scripts/install-flash-toolchain.sh)";
    // The confirmation makes the program the handler of .swf files: in this test's folders.
    struct XdgFolders {
        // XDG_DATA_HOME and XDG_CONFIG_HOME point into the temporary root, so registering the .swf
        // handler writes only there; the destructor unsets them when the test ends, even after a
        // failed ASSERT.
        explicit XdgFolders(const test::TempDataRoot& root) {
            qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root.file("xdg-data")));
            qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.file("xdg-config")));
        }
        ~XdgFolders() {
            qunsetenv("XDG_DATA_HOME");
            qunsetenv("XDG_CONFIG_HOME");
        }
    } xdg(root_);
    auto window = recordedWindow();
    struct Case {
        bool singleSwf;
        fs::path path;
    };
    // A data folder whose name has a space and Chinese characters, then a single .swf file.
    for (const Case& c : {Case{false, out_ / "展示 数据"}, Case{true, out_ / "展示.swf"}}) {
        SCOPED_TRACE(c.path.string());
        saves_.confirmations.clear();
        prompts_ = {};
        answerSettings(SaveType::flash, c.path, [&](SaveSettingsLogic& l) { l.setSingleSwf(c.singleSwf); });
        window->save();
        ASSERT_EQ(saves_.confirmations.size(), 1u)
            << (prompts_.warnings.empty() ? std::string() : prompts_.warnings[0].toStdString());
        const Vortiq::SaveConfirmation& info = saves_.confirmations[0];
        EXPECT_EQ(info.type, SaveType::flash);
        EXPECT_EQ(info.singleSwf, c.singleSwf);
        EXPECT_EQ(info.outputPath, c.path.string());
        if (c.singleSwf)
            EXPECT_TRUE(fs::is_regular_file(c.path));
        else
            EXPECT_TRUE(fs::is_regular_file(c.path / "animationData.xml"));

        // The confirmation the window would show offers the wizard, on the output just saved.
        Vortiq::CSaveOkDlg confirmation(settings_, info);
        std::vector<Vortiq::WizardTarget> wizards;
        confirmation.setWizardRunner([&](QWidget*, const Vortiq::WizardTarget& t) { wizards.push_back(t); });
        confirmation.show();
        QTest::qWait(20);
        // The wizard button is found by its object name.
        auto* wizardButton = confirmation.findChild<QPushButton*>(QStringLiteral("control1170"));
        ASSERT_NE(wizardButton, nullptr);
        EXPECT_TRUE(wizardButton->isVisible());
        if (!c.singleSwf) grab(confirmation, "save_ok_dlg_flash.png");
        wizardButton->click();
        ASSERT_EQ(wizards.size(), 1u);
        // A single file is passed as singleFile and a data folder as dataFolder; the other field
        // stays empty.
        EXPECT_EQ(wizards[0].singleFile, c.singleSwf ? c.path.string() : std::string());
        EXPECT_EQ(wizards[0].dataFolder, c.singleSwf ? std::string() : c.path.string());
    }
}

// Pictures of the three dialogs at the size of a small laptop screen, for a person to look at.
TEST_F(SaveWorkflowTest, DialogsFitASmallScreen) {
    Vortiq::Sequence sequence;
    sequence.name = "main";
    // The dialog is given a 1280×720 screen, then checked against 1366×740 after each of the three
    // types is chosen.
    CSaveSettingsDlg settingsDialog(settings_, sequence, {1280, 720});
    for (int radio : {CSaveSettingsDlg::kGif, CSaveSettingsDlg::kFlash, CSaveSettingsDlg::kPictures}) {
        static_cast<QRadioButton*>(settingsDialog.control(radio))->click();
        settingsDialog.show();
        QTest::qWait(50);
        EXPECT_LE(settingsDialog.height(), 740);
        EXPECT_LE(settingsDialog.width(), 1366);
        grab(settingsDialog, radio == CSaveSettingsDlg::kGif     ? "save_settings_dlg_gif.png"
                             : radio == CSaveSettingsDlg::kFlash ? "save_settings_dlg_flash.png"
                                                                 : "save_settings_dlg_pictures.png");
    }
    CBuildCompleteDlg complete(settings_);
    complete.show();
    QTest::qWait(50);
    grab(complete, "build_complete_dlg.png");
}

}  // namespace
}  // namespace rotalux
