// The main capture window against a turntable: a whole recorded turn, source failures, the
// keys, the timing edits, New and closing, and a picture of the window while it records.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <map>
#include <memory>

#include "app/main_frame.h"
#include "ui/opengl_control.h"
#include "app/vortiq_dlg.h"
#include "capture/demo_turntable_source.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/temp_data_root.h"
#include "vortiq_test_support.h"

// Sanitizer builds: the software GL driver leaves allocations from code it has unloaded by
// the time leaks are checked; leak checking is off for programs that create GL contexts.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

using test::SceneSource;
using test::ScriptedPrompts;
using test::waitFor;

QString str(int number) { return QString::fromStdString(loadString(number)); }
template <typename... Values>
QString str(int number, const Values&... values) {
    return QString::fromStdString(loadString(number, values...));
}

class VortiqDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine reads its timing when it is made.
        test::useShortTurnTiming(settings_);
    }

    // A window on the manual clock; every source it chooses comes from makeSource.
    std::unique_ptr<CVortiqDlg> makeWindow(std::function<std::unique_ptr<Vortiq::VideoSource>()> makeSource) {
        CVortiqDlg::Options options;
        options.clock = &clock_;
        options.prompts = &prompts_;
        options.saveDialogs = &saveDialogs_;
        options.screenHeight = 1080;
        options.chooseSource = [this, makeSource](Clock&) {
            ++sourcesChosen_;
            return makeSource();
        };
        auto window = std::make_unique<CVortiqDlg>(options);
        QObject::connect(window.get(), &CVortiqDlg::engineMessageHandled, [this](int m) { ++handled_[m]; });
        window->resize(1600, 1000);
        window->show();
        return window;
    }
    std::unique_ptr<SceneSource> scene(std::string advice = {}) {
        return test::shortTurnScene(clock_, std::move(advice));
    }
    bool waitForRoot(CVortiqDlg& window) {
        return waitFor([&] { return window.state() == CaptureState::Ready && window.logic().currentSequence(); });
    }
    QPushButton* recordButton(CVortiqDlg& window) {
        return static_cast<QPushButton*>(window.control(CVortiqDlg::kRecord));
    }

    test::TempDataRoot root_;
    Settings& settings_ = Settings::instance();
    ManualClock clock_{10000};
    ScriptedPrompts prompts_;
    test::ScriptedSaveDialogs saveDialogs_;
    std::map<int, int> handled_;
    int sourcesChosen_ = 0;
};

TEST_F(VortiqDlgTest, RecordsOneTurnAndMarksTheKeyFramesBeyondThePeriod) {
    struct Case {
        int minRootKeyFrames;
        bool advised;
    };
    for (const Case c : {Case{10, false}, Case{1000, true}}) {
        SCOPED_TRACE(c.minRootKeyFrames);
        settings_.setInt("Save", "MinRootKeyFrames", c.minRootKeyFrames);
        prompts_ = {};
        handled_.clear();
        auto window = makeWindow([&] { return scene("too few pictures"); });
        ASSERT_TRUE(waitForRoot(*window));
        EXPECT_EQ(window->messageText(), str(166));
        EXPECT_EQ(recordButton(*window)->text(), str(162));

        // The text follows the engine's state when the window gets to the message. The engine runs
        // on the test's manual clock as fast as the machine lets it, so on a loaded machine it can
        // end the turn before the window gets to a key frame: the window then rightly shows the
        // turn ended, and there is no countdown to check.
        QStringList countdown;
        QObject::connect(window.get(), &CVortiqDlg::engineMessageHandled, [&](int m) {
            if (m == WM_KEYFRAME_ADDED && window->engine().isTurning()) countdown << window->messageText();
        });
        recordButton(*window)->click();
        ASSERT_TRUE(waitFor([&] { return handled_[WM_TURN_FINISHED] == 1 || handled_[WM_VIDEO_SOURCE_FAILED]; }));
        ASSERT_EQ(handled_[WM_VIDEO_SOURCE_FAILED], 0);
        EXPECT_EQ(handled_[WM_RECORDING_STARTED], 1);
        if (!countdown.isEmpty()) {
            EXPECT_TRUE(countdown.front().startsWith(str(168, 5).left(12))) << countdown.front().toStdString();
            EXPECT_TRUE(countdown.front().endsWith(str(170)));
        }

        window->engine().pause();
        ASSERT_FALSE(window->engine().turnTimedOut());
        const int32_t period = window->engine().period();
        EXPECT_NEAR(period, 4000, 40);
        Vortiq::Sequence* rootSequence = window->engine().animation().root();
        ASSERT_NE(rootSequence, nullptr);
        const auto count = static_cast<int32_t>(rootSequence->keyFrames.size());
        EXPECT_GE(count, 12);
        int marked = 0;
        for (const Vortiq::KeyFrame* k : rootSequence->keyFrames) {
            EXPECT_EQ(k->deleted, k->elapsed >= period) << k->elapsed;
            marked += k->deleted;
        }
        EXPECT_GE(marked, 1) << "the turn is decided only after period + a tenth + tolerance";

        EXPECT_EQ(window->state(), CaptureState::Ready);
        EXPECT_EQ(window->logic().keyFrameCount(), count);
        EXPECT_EQ(window->logic().currentKeyFrame(), count - 1);
        EXPECT_EQ(window->logic().strip().count(), count);
        EXPECT_EQ(recordButton(*window)->text(), str(162));
        EXPECT_EQ(window->messageText(), str(164, count));
        EXPECT_EQ(prompts_.warnings, c.advised ? std::vector<QString>{"too few pictures"} : std::vector<QString>{});
        window->engine().resume();

        // Recording again asks first; No keeps the turn.
        prompts_.answers = {QMessageBox::No};
        recordButton(*window)->click();
        ASSERT_EQ(prompts_.questions.size(), 1u);
        EXPECT_EQ(prompts_.questions[0], str(163, count));
        EXPECT_EQ(window->state(), CaptureState::Ready);
        window.reset();
    }
}

TEST_F(VortiqDlgTest, AFailingSourceIsExplainedAndReplaced) {
    struct Case {
        int32_t error;  // 0: the demo turntable stops delivering (error 244)
        QString text;
    };
    const Case cases[] = {
        {0, str(181)},
        {36097, str(182)},
        {-1, QStringLiteral("Reading data from camera failed, please check the device connection!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        prompts_ = {};
        handled_.clear();
        sourcesChosen_ = 0;
        SceneSource* failing = nullptr;
        auto window = makeWindow([&]() -> std::unique_ptr<Vortiq::VideoSource> {
            if (sourcesChosen_ > 1) return scene();
            if (c.error == 0) {
                auto demo = std::make_unique<Vortiq::DemoTurntableSource>(test::shortDemoTurn(), clock_);
                demo->failFromFrame(40);
                return demo;
            }
            auto source = scene();
            failing = source.get();
            return source;
        });
        ASSERT_TRUE(waitForRoot(*window));
        if (failing != nullptr) failing->failWith(c.error);
        ASSERT_TRUE(waitFor([&] { return handled_[WM_VIDEO_SOURCE_FAILED] == 1; }));
        EXPECT_EQ(prompts_.warnings, std::vector<QString>{c.text});
        EXPECT_TRUE(prompts_.questions.empty()) << "nothing was recorded, nothing to save";
        EXPECT_EQ(sourcesChosen_, 2);
        // The new source runs with a new animation.
        ASSERT_TRUE(waitFor([&] { return handled_[WM_SEQUENCE_CREATED] == 2 && window->logic().currentSequence(); }));
        EXPECT_EQ(window->state(), CaptureState::Ready);
        EXPECT_EQ(window->engine().source(), window->source());
        window.reset();
    }
}

TEST_F(VortiqDlgTest, AFailureWhileRecordingAsksToSaveTheRecordedFrames) {
    settings_.setInt("Turn", "Period", 120000);  // the turn goes on until the failure
    SceneSource* first = nullptr;
    auto window = makeWindow([&]() -> std::unique_ptr<Vortiq::VideoSource> {
        auto source = scene();
        if (first == nullptr) first = source.get();
        return source;
    });
    ASSERT_TRUE(waitForRoot(*window));
    recordButton(*window)->click();
    ASSERT_TRUE(waitFor([&] { return handled_[WM_KEYFRAME_ADDED] >= 3; }));
    prompts_.answers = {QMessageBox::No};  // saving is the save workflow's own test
    first->failWith(244);
    ASSERT_TRUE(waitFor([&] { return handled_[WM_VIDEO_SOURCE_FAILED] == 1; }));
    EXPECT_EQ(prompts_.warnings, std::vector<QString>{str(181)});
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0], str(187));
}

TEST_F(VortiqDlgTest, EnterAndEscNeverCloseTheWindowAndArrowsStepKeyFrames) {
    CMainFrame frame(settings_);
    CVortiqDlg::Options options;
    options.clock = &clock_;
    test::ScriptedSaveDialogs unansweredSaves;
    options.prompts = &prompts_;
    options.saveDialogs = &unansweredSaves;
    options.chooseSource = [this](Clock&) { return scene(); };
    auto* window = new CVortiqDlg(options, &frame);
    frame.setCaptureWindow(window);
    bool closeAsked = false;
    frame.setCloseRequestHandler([&] {
        closeAsked = true;
        return false;
    });
    frame.resize(1700, 1050);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(waitForRoot(*window));

    auto* description = static_cast<QLineEdit*>(window->control(CVortiqDlg::kDescription));
    description->setFocus();
    description->setCursorPosition(1);
    QWidget* targets[] = {window, description, window->control(CVortiqDlg::kTree), window->control(CVortiqDlg::kPeriod),
                          window->control(CVortiqDlg::kRecord)};
    for (QWidget* target : targets) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(target, key);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(closeAsked);
    EXPECT_EQ(frame.captureWindow(), window);

    // The arrows belong to the key frames, also in the description box.
    QTest::keyClick(description, Qt::Key_Right);
    EXPECT_EQ(description->cursorPosition(), 1);
}

TEST_F(VortiqDlgTest, TimingEditsAndTheCheckBoxWriteTheirSettings) {
    auto window = makeWindow([&] { return scene(); });
    ASSERT_TRUE(waitForRoot(*window));
    auto* period = static_cast<QLineEdit*>(window->control(CVortiqDlg::kPeriod));
    auto* span = static_cast<QLineEdit*>(window->control(CVortiqDlg::kSpan));
    EXPECT_EQ(period->text(), "4.00");
    EXPECT_EQ(span->text(), "0.30");
    EXPECT_FALSE(window->control(CVortiqDlg::kStill)->isVisibleTo(window.get()));
    EXPECT_FALSE(window->control(CVortiqDlg::kPhotoRecording)->isVisibleTo(window.get()));

    // Values a recording cannot work with are refused with a hint, and the value in force
    // comes back when the edit is left; a period of 0 once ended every turn at once.
    struct Case {
        QLineEdit* edit;
        const char* typed;
        const char* key;
        int stored;  // what the setting holds afterwards
        bool refused;
    };
    const Case cases[] = {
        {period, "abc", "Period", 4000, true},
        {period, "0", "Period", 4000, true},
        {period, "-3", "Period", 4000, true},
        // Typed key by key: "1" is a valid period on the way to the refused "1e9".
        {period, "1e9", "Period", 1000, true},
        {period, "90.5", "Period", 90500, false},
        {span, "0", "AddTurnKeyFrameSpanTime", 300, true},
        {span, "x1", "AddTurnKeyFrameSpanTime", 300, true},
        {span, "2.25", "AddTurnKeyFrameSpanTime", 2250, false},
    };
    const QString stateText = window->messageText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.edit->clear();
        QTest::keyClicks(c.edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(settings_.getInt("Turn", c.key, -7), c.stored);
        if (c.refused) {
            EXPECT_TRUE(window->messageText().contains(QStringLiteral("已保留原来的值"))) << window->messageText().toStdString();
        } else {
            EXPECT_EQ(window->messageText(), stateText);
        }
        emit c.edit->editingFinished();
        EXPECT_EQ(c.edit->text(), c.refused ? QString::fromStdString(msToTimingText(c.stored)) : QString(c.typed));
    }
    EXPECT_EQ(window->engine().period(), 90500);

    auto* monitor = static_cast<QCheckBox*>(window->control(CVortiqDlg::kMonitorTurntable));
    EXPECT_TRUE(monitor->isChecked());
    monitor->click();
    EXPECT_EQ(settings_.getString("System", "MonitorTurntable"), "0");
    monitor->click();
    EXPECT_EQ(settings_.getString("System", "MonitorTurntable"), "1");
}

TEST_F(VortiqDlgTest, NewAnimationAsksAndStartsAfresh) {
    settings_.setInt("Turn", "Period", 120000);
    auto window = makeWindow([&] { return scene(); });
    ASSERT_TRUE(waitForRoot(*window));
    recordButton(*window)->click();
    ASSERT_TRUE(waitFor([&] { return handled_[WM_KEYFRAME_ADDED] >= 3; }));

    // Stop the turn: yes; save: cancel. The recorded frames stay.
    prompts_.answers = {QMessageBox::Yes, QMessageBox::Cancel};
    window->newAnimation();
    ASSERT_EQ(prompts_.questions.size(), 2u);
    EXPECT_EQ(prompts_.questions[0], str(165));
    EXPECT_EQ(prompts_.questions[1], str(187));
    EXPECT_EQ(window->state(), CaptureState::Ready);
    const int32_t kept = window->logic().keyFrameCount();
    EXPECT_GE(kept, 3);
    EXPECT_EQ(window->messageText(), str(164, kept));

    // Not recording any more: only the question whether to save; No discards.
    prompts_ = {};
    prompts_.answers = {QMessageBox::No};
    const int created = handled_[WM_SEQUENCE_CREATED];
    window->newAnimation();
    EXPECT_EQ(prompts_.questions, std::vector<QString>{str(187)});
    ASSERT_TRUE(waitFor([&] { return handled_[WM_SEQUENCE_CREATED] == created + 1; }));
    EXPECT_EQ(window->logic().keyFrameCount(), 0);
    EXPECT_EQ(window->logic().currentKeyFrame(), -1);
    auto* tree = static_cast<QTreeWidget*>(window->control(CVortiqDlg::kTree));
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->messageText(), str(166));
    window->engine().pause();
    EXPECT_EQ(window->engine().animation().keyFrames().size(), 0u);
    EXPECT_FALSE(window->engine().isModified());
    window->engine().resume();

    // Unchanged: no question at all.
    prompts_ = {};
    window->newAnimation();
    EXPECT_TRUE(prompts_.questions.empty());
}

TEST_F(VortiqDlgTest, ClosingAsksToSaveAndQuitsTheEngine) {
    settings_.setInt("Turn", "Period", 120000);
    auto window = makeWindow([&] { return scene(); });
    ASSERT_TRUE(waitForRoot(*window));
    recordButton(*window)->click();
    ASSERT_TRUE(waitFor([&] { return handled_[WM_KEYFRAME_ADDED] >= 2; }));

    prompts_.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(window->closeRequested());
    EXPECT_FALSE(window->engine().hasExited());
    EXPECT_NE(window->source(), nullptr);

    prompts_.answers = {QMessageBox::No};
    EXPECT_TRUE(window->closeRequested());
    EXPECT_TRUE(waitFor([&] { return window->engine().hasExited(); }));
    EXPECT_EQ(window->source(), nullptr);
}

// The whole program's window on the real clock while it records the demo turntable at
// 1280 x 720; the picture is kept in the build folder.
TEST(VortiqDlgScreenshotTest, MainWindowWhileRecording) {
    test::TempDataRoot root;
    Settings& settings = Settings::instance();
    settings.setInt("Turn", "AddTurnKeyFrameSpanTime", 700);
    CMainFrame frame(settings);
    ScriptedPrompts prompts;
    CVortiqDlg::Options options;
    test::ScriptedSaveDialogs unansweredSaves;
    options.prompts = &prompts;
    options.saveDialogs = &unansweredSaves;
    auto* window = new CVortiqDlg(options, &frame);
    frame.setCaptureWindow(window);
    int keyFrames = 0;
    int previewFrames = 0;
    QObject::connect(window, &CVortiqDlg::engineMessageHandled, [&](int m) {
        keyFrames += m == WM_KEYFRAME_ADDED;
        previewFrames += m == WM_NEW_PREVIEW_FRAME;
    });
    frame.resize(1600, 1000);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(waitFor([&] { return window->state() == CaptureState::Ready && previewFrames >= 3; }));
    EXPECT_EQ(window->layoutNumbers().previewWidth, 1280);

    // Live frames reach the preview: the turntable scene, not the white of an empty preview.
    const QImage live = window->previewControl()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    int notWhite = 0;
    for (int y = 0; y < live.height(); y += 8)
        for (int x = 0; x < live.width(); x += 8) notWhite += live.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(notWhite, 1000);

    static_cast<QPushButton*>(window->control(CVortiqDlg::kRecord))->click();
    ASSERT_TRUE(waitFor([&] { return keyFrames >= 6; }));
    QTest::qWait(300);
    EXPECT_EQ(window->state(), CaptureState::Recording);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/main_window_recording.png");
    EXPECT_TRUE(frame.grab().save(path)) << path.toStdString();
    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(window->closeRequested());
}

}  // namespace
}  // namespace rotalux
