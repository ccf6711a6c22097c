// The branch editor on screen with the demo turntable: a branch inserted through all four
// steps, its warnings answered without a modal box, and a picture of every step.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <vector>

#include "app/sequence_dlg.h"
#include "capture/demo_turntable_source.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/temp_data_root.h"
#include "ui/dialog_services.h"
#include "ui/opengl_control.h"
#include "vortiq_test_support.h"

// AddressSanitizer reads this hook's options at startup, so leak reports are turned off for the
// whole test binary.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

using test::waitFor;

// Warnings and informational messages go into the same list, so the count checked after accepting
// includes both kinds, and the dialog never opens a modal box that would block the test.
class RecordedWarnings final : public MessagePresenter {
public:
    void warn(QWidget*, const QString& text) override { warnings.push_back(text); }
    void inform(QWidget*, const QString& text) override { warnings.push_back(text); }
    std::vector<QString> warnings;
};

// The picture is saved next to the test executable. A failed save is reported with its path, but
// the test carries on.
void screenshot(QWidget& dialog, const char* name) {
    const QString path = QCoreApplication::applicationDirPath() + "/" + name;
    EXPECT_TRUE(dialog.grab().save(path)) << path.toStdString();
}

TEST(SequenceDlgTest, InsertsAnIndependentBranchThroughTheFourSteps) {
    test::TempDataRoot dataRoot;
    Settings& settings = Settings::instance();
    settings.setInt("Turn", "Period", 20000);
    Vortiq::System engine(nullptr, settings);
    engine.pause();
    Vortiq::DemoTurntableSource source;
    engine.attachSource(&source);
    engine.requestNewSequence();
    // Making the sequence drops key-frame requests made before it, so wait for it first.
    ASSERT_TRUE(waitFor([&] {
        // The engine's state is read only while it is paused, then resumed so the engine can keep
        // working toward the condition between polls.
        engine.pause();
        const bool made = engine.currentSequence() != nullptr;
        engine.resume();
        return made;
    }));
    // Key frames are requested one at a time, each awaited by growth of the frame list before the
    // next request. This gives the root turn frames 0 to 3, and frame 2 is checked as the branch's
    // parent at the end.
    for (int n = 0; n < 4; ++n) {
        const size_t before = engine.animation().keyFrames().size();
        engine.requestKeyFrame();
        engine.resume();
        ASSERT_TRUE(waitFor([&] {
            engine.pause();
            const bool added = engine.animation().keyFrames().size() > before;
            engine.resume();
            return added;
        }));
    }
    // The engine is left paused while the dialog is built.
    engine.pause();

    RecordedWarnings warnings;
    CSequenceDlg dialog(engine, &source, settings, nullptr, 640, 480, &warnings);
    dialog.beginNew();
    dialog.show();
    ASSERT_EQ(dialog.wizard().step(), 1);
    // Starting from 1, next, next and previous move the start to 2, then 3, then back to 2.
    dialog.wizard().select(1);
    // The strip's previous and next buttons, with their tips, choose the start in step 1.
    auto* previous = dialog.findChild<QPushButton*>("previous");
    auto* next = dialog.findChild<QPushButton*>("next");
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(previous->toolTip(), QString::fromStdString(loadString(149)));
    EXPECT_EQ(next->toolTip(), QString::fromStdString(loadString(150)));
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(dialog.wizard().chosenStart(), 2);
    QTest::qWait(200);
    screenshot(dialog, "branch_editor_step1.png");

    // The N key advances the wizard by one step, as the step check after each press confirms.
    QTest::keyClick(&dialog, Qt::Key_N);
    ASSERT_EQ(dialog.wizard().step(), 2);
    QTest::qWait(600);  // live pictures under the start picture
    screenshot(dialog, "branch_editor_step2.png");

    QTest::keyClick(&dialog, Qt::Key_N);
    ASSERT_EQ(dialog.wizard().step(), 3);
    // The first branch picture must exist before the add button is used, so that the add raises
    // the count to two.
    ASSERT_TRUE(waitFor([&] { return dialog.wizard().branchPictureCount() >= 1; }));
    QPushButton* add = nullptr;
    // The add button is found by its visible label. If several buttons match, the last one wins.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QString::fromStdString("添加画面")) add = button;
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(next->isEnabled()) << "the recording's strip only follows the engine";
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog.wizard().branchPictureCount() >= 2; }));
    QTest::qWait(300);
    screenshot(dialog, "branch_editor_step3.png");

    QTest::keyClick(&dialog, Qt::Key_N);
    ASSERT_EQ(dialog.wizard().step(), 4);
    // The independent-branch choice is picked by its label, and merge must then be off.
    for (QRadioButton* choice : dialog.findChildren<QRadioButton*>())
        if (choice->text() == QString::fromStdString("生成独立的子动画，用户触发才播放")) choice->click();
    ASSERT_FALSE(dialog.wizard().merge());
    dialog.findChild<QLineEdit*>()->setText("lid opens");
    // A drag in preview coordinates from (200, 100) to (400, 300) becomes the zone {200, 100, 400,
    // 300}.
    QTest::mousePress(&dialog.preview(), Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(&dialog.preview(), QPoint(400, 300));
    QTest::mouseRelease(&dialog.preview(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(dialog.wizard().zone(), (Vortiq::Zone{200, 100, 400, 300}));
    // No trigger yet: warned, still open.
    dialog.accept();
    ASSERT_EQ(warnings.warnings.size(), 1u);
    EXPECT_EQ(warnings.warnings[0], QString::fromStdString(loadString(190)));
    EXPECT_TRUE(dialog.isVisible());
    // The trigger value itself is used as the combo index, so the combo's item order is assumed to
    // match the trigger constants.
    dialog.findChild<QComboBox*>()->setCurrentIndex(Vortiq::Sequence::kTriggerUp);
    EXPECT_EQ(dialog.wizard().trigger(), Vortiq::Sequence::kTriggerUp);
    QTest::qWait(200);
    screenshot(dialog, "branch_editor_step4.png");
    // The dialog must fit a 1366 by 768 screen.
    EXPECT_LE(dialog.width(), 1366);
    EXPECT_LE(dialog.height(), 768);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    Vortiq::Sequence* branch = dialog.wizard().shownSequence();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->triggerType, Vortiq::Sequence::kTriggerUp);
    // The branch hangs from root key frame 2, the start chosen in step 1.
    EXPECT_EQ(branch->parentKeyFrame, engine.animation().root()->keyFrames[2]);
    // The engine is stopped before the dialog, the source and the engine object are destroyed at
    // the end of the scope.
    engine.quit();
}

}  // namespace
}  // namespace rotalux
