// The main window's branch commands against a turntable: a branch inserted through the editor
// and shown in the tree, the questions before deleting a branch or the root turn and the
// state each answer leaves, and inserting before anything is recorded.

#include <gtest/gtest.h>

#include <QPushButton>

#include <map>
#include <memory>

#include "app/sequence_dlg.h"
#include "app/vortiq_dlg.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/temp_data_root.h"
#include "vortiq_test_support.h"

// Leak detection is turned off for this test binary when it runs under AddressSanitizer.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rotalux {
namespace {

using test::waitFor;

// Loads a string-table entry as a QString so it can be compared with the texts the scripted
// prompts received.
QString str(int number) { return QString::fromStdString(loadString(number)); }

class VortiqDlgBranchTest : public ::testing::Test {
protected:
    // Builds the window on short turn timing, the manual clock and scripted prompts, then waits
    // until it is Ready with a current sequence. Otherwise the tests would act before the engine
    // has a source and a root turn.
    void SetUp() override {
        test::useShortTurnTiming(settings_);
        CVortiqDlg::Options options;
        options.clock = &clock_;
        options.prompts = &prompts_;
        options.saveDialogs = &saveDialogs_;  // the post-recording dialog is not answered
        options.screenHeight = 1080;
        // The raw pointer to the scene is kept so a test can make the source fail; the window owns
        // the scene.
        options.chooseSource = [this](Clock&) {
            auto source = test::shortTurnScene(clock_);
            scene_ = source.get();
            return source;
        };
        window_ = std::make_unique<CVortiqDlg>(options);
        // Counts every engine message the window handles, by message id; recordTurn waits on these
        // counts.
        QObject::connect(window_.get(), &CVortiqDlg::engineMessageHandled, [this](int m) { ++handled_[m]; });
        window_->show();
        ASSERT_TRUE(waitFor([&] { return window_->state() == CaptureState::Ready && window_->logic().currentSequence(); }));
    }
    // Waits for the count of finished turns to reach exactly 1, so it works only for the first
    // turn recorded in a test.
    void recordTurn() {
        static_cast<QPushButton*>(window_->control(CVortiqDlg::kRecord))->click();
        ASSERT_TRUE(waitFor([&] { return handled_[WM_TURN_FINISHED] == 1; }));
        ASSERT_TRUE(waitFor([&] { return window_->state() == CaptureState::Ready; }));
    }
    // Pauses the engine while the animation is read, and resumes it before returning.
    Vortiq::Sequence* root() {
        window_->engine().pause();
        Vortiq::Sequence* sequence = window_->engine().animation().root();
        window_->engine().resume();
        return sequence;
    }
    // The editor answered as a user would: start at root key frame 1, record two pictures,
    // keep them as a branch played by dragging up inside a zone.
    static int independentBranch(CSequenceDlg& editor) {
        // Each accept moves the wizard on by one step. Pictures arrive asynchronously, so the
        // picture counts are waited for, and the editor answers Rejected if they never come.
        editor.show();
        SequenceWizard& wizard = editor.wizard();
        wizard.select(1);
        editor.accept();
        editor.accept();
        if (!waitFor([&] { return wizard.branchPictureCount() >= 1; })) return QDialog::Rejected;
        wizard.addPicture();
        if (!waitFor([&] { return wizard.branchPictureCount() >= 2; })) return QDialog::Rejected;
        editor.accept();
        wizard.setMerge(false);
        wizard.setDescription("lid opens");
        // Drags the zone out from (10, 10) to (200, 120).
        wizard.pressZone(10, 10);
        wizard.releaseZone(200, 120);
        wizard.setTrigger(Vortiq::Sequence::kTriggerUp);
        editor.accept();
        return editor.result();
    }

    // Declared before window_ and so destroyed after it: the window is gone before the temporary
    // data folder is removed.
    test::TempDataRoot root_;
    Settings& settings_ = Settings::instance();
    ManualClock clock_{10000};
    test::ScriptedPrompts prompts_;
    test::ScriptedSaveDialogs saveDialogs_;
    std::map<int, int> handled_;
    test::SceneSource* scene_ = nullptr;  // the window's source
    std::unique_ptr<CVortiqDlg> window_;
};

// With no turn recorded yet, insertBranch only shows warning 184.
TEST_F(VortiqDlgBranchTest, InsertingBeforeTheRootIsRecordedOnlyWarns) {
    window_->insertBranch();
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_EQ(prompts_.warnings[0], str(184));
}

TEST_F(VortiqDlgBranchTest, InsertedBranchIsSelectedThenDeletedOnYesOnly) {
    recordTurn();
    window_->runBranchEditor = independentBranch;
    window_->insertBranch();
    Vortiq::Sequence* branch = window_->logic().currentSequence();
    ASSERT_NE(branch, nullptr);
    ASSERT_NE(branch->parentKeyFrame, nullptr);
    EXPECT_EQ(branch->name, "lid opens");
    EXPECT_EQ(branch->triggerType, Vortiq::Sequence::kTriggerUp);
    // The branch hangs from root key frame 1, the frame picked with wizard.select(1).
    EXPECT_EQ(branch->parentKeyFrame, root()->keyFrames[1]);
    EXPECT_GE(branch->keyFrames.size(), 2u);

    // No keeps it; Yes removes it and the root turn is selected.
    prompts_.answers = {QMessageBox::No};
    // The question is string 186 filled with the branch's name. Answering No leaves the branch in
    // place and selected.
    window_->deleteBranch();
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0], QString::fromStdString(loadString(186, std::string("lid opens"))));
    EXPECT_EQ(window_->logic().currentSequence(), branch);
    prompts_.answers = {QMessageBox::Yes};
    window_->deleteBranch();
    // After Yes only the root sequence is left, and key frame 1 has no sub-sequences any more.
    EXPECT_EQ(window_->logic().currentSequence(), root());
    window_->engine().pause();
    EXPECT_EQ(window_->engine().animation().sequences().size(), 1u);
    EXPECT_TRUE(window_->engine().animation().root()->keyFrames[1]->subSequences.empty());
    window_->engine().resume();

    // The root: everything goes and a new, empty product animation is made.
    prompts_.answers = {QMessageBox::Yes};
    // Deleting the root asks with string 185. The new, empty root appears asynchronously, hence
    // the wait.
    window_->deleteBranch();
    EXPECT_EQ(prompts_.questions.back(), str(185));
    ASSERT_TRUE(waitFor([&] {
        Vortiq::Sequence* fresh = root();
        return fresh != nullptr && fresh->keyFrames.empty();
    }));
    EXPECT_EQ(window_->state(), CaptureState::Ready);
}

TEST_F(VortiqDlgBranchTest, CancelledEditorLeavesTheRootSelectedAndNoBranch) {
    recordTurn();
    // The editor is rejected after recording has begun, which must leave no branch behind.
    window_->runBranchEditor = [](CSequenceDlg& editor) {
        editor.show();
        editor.accept();
        editor.accept();  // recording
        waitFor([&] { return editor.wizard().branchPictureCount() >= 1; });
        editor.reject();
        return editor.result();
    };
    window_->insertBranch();
    EXPECT_EQ(window_->logic().currentSequence(), root());
    window_->engine().pause();
    EXPECT_EQ(window_->engine().animation().sequences().size(), 1u);
    window_->engine().resume();
}

// The source fails while the editor records: the editor says why, the pictures recorded so far
// are kept (stepping back, which would discard them, is refused) and the branch can still be
// finished; the window then goes on without the source and does not repeat the message.
TEST_F(VortiqDlgBranchTest, SourceFailingWhileTheEditorRecordsKeepsThePicturesAndSaysWhy) {
    recordTurn();
    int pictures = 0;
    window_->runBranchEditor = [&](CSequenceDlg& editor) {
        editor.show();
        SequenceWizard& wizard = editor.wizard();
        wizard.select(1);
        editor.accept();
        editor.accept();
        if (!waitFor([&] { return wizard.branchPictureCount() >= 1; })) return int(QDialog::Rejected);
        wizard.addPicture();
        if (!waitFor([&] { return wizard.branchPictureCount() >= 2; })) return int(QDialog::Rejected);
        // Makes the scene fail while the editor is still recording.
        scene_->failWith(0);
        if (!waitFor([&] { return wizard.sourceFailed(); })) return int(QDialog::Rejected);
        pictures = wizard.branchPictureCount();
        EXPECT_FALSE(wizard.canGoBack());
        EXPECT_EQ(wizard.prompt(), wizard.sourceFailureMessage()) << "the prompt no longer asks for pictures";
        editor.accept();
        // From the failed recording, accept goes on to step 4, and going back stays refused.
        EXPECT_EQ(wizard.step(), 4);
        EXPECT_FALSE(wizard.canGoBack());
        wizard.setMerge(false);
        wizard.setDescription("lid");
        wizard.pressZone(10, 10);
        wizard.releaseZone(100, 100);
        wizard.setTrigger(Vortiq::Sequence::kTriggerUp);
        editor.accept();
        return editor.result();
    };
    prompts_.answers = {QMessageBox::Cancel};  // asked to save: keep the animation in the window
    window_->insertBranch();
    ASSERT_EQ(prompts_.warnings.size(), 1u);
    EXPECT_TRUE(prompts_.warnings[0].contains(str(181))) << prompts_.warnings[0].toStdString();
    // The warning holds string 181 and the number of pictures kept, followed by a space.
    EXPECT_TRUE(prompts_.warnings[0].contains(QString::number(pictures) + " ")) << prompts_.warnings[0].toStdString();
    window_->engine().pause();
    ASSERT_EQ(window_->engine().animation().sequences().size(), 2u);
    Vortiq::Sequence* branch = window_->engine().animation().sequences().back().get();
    EXPECT_EQ(branch->name, "lid");
    EXPECT_EQ(static_cast<int>(branch->keyFrames.size()), pictures);
    EXPECT_GE(pictures, 2);
    // The engine has dropped the failed source, so the window goes on without one.
    EXPECT_EQ(window_->engine().source(), nullptr);
    window_->engine().resume();
}

TEST_F(VortiqDlgBranchTest, RecordingABranchAgainAsksThenReplacesItsPictures) {
    recordTurn();
    window_->runBranchEditor = independentBranch;
    window_->insertBranch();
    Vortiq::Sequence* branch = window_->logic().currentSequence();
    ASSERT_NE(branch, nullptr);
    window_->engine().pause();
    // Any key frame numbered at least firstNew was made after this point, which tells the old
    // pictures from the new ones.
    const int32_t firstNew = window_->engine().animation().nextKeyFrameNumber();
    window_->engine().resume();

    // Recording again: step 2 on, two new pictures, the properties kept.
    window_->runBranchEditor = [](CSequenceDlg& editor) {
        editor.show();
        SequenceWizard& wizard = editor.wizard();
        // For an existing branch the editor opens at step 2 and skips choosing the start frame.
        EXPECT_EQ(wizard.step(), 2);
        editor.accept();
        EXPECT_EQ(wizard.step(), 3);
        if (!waitFor([&] { return wizard.branchPictureCount() >= 1; })) return int(QDialog::Rejected);
        wizard.addPicture();
        if (!waitFor([&] { return wizard.branchPictureCount() >= 2; })) return int(QDialog::Rejected);
        editor.accept();
        editor.accept();
        return editor.result();
    };
    // With InsertRootSequence set to 0, Record on the selected branch asks before recording it
    // again.
    settings_.setInt("App", "InsertRootSequence", 0);
    prompts_.answers = {QMessageBox::No};
    static_cast<QPushButton*>(window_->control(CVortiqDlg::kRecord))->click();
    ASSERT_EQ(prompts_.questions.size(), 1u);
    window_->engine().pause();
    // After No the branch keeps its old key frames.
    EXPECT_LT(branch->keyFrames.front()->number(), firstNew);  // No: untouched
    window_->engine().resume();
    prompts_.answers = {QMessageBox::Yes};
    static_cast<QPushButton*>(window_->control(CVortiqDlg::kRecord))->click();
    EXPECT_EQ(prompts_.questions.size(), 2u);
    EXPECT_EQ(window_->logic().currentSequence(), branch);
    window_->engine().pause();
    EXPECT_EQ(branch->name, "lid opens");
    ASSERT_GE(branch->keyFrames.size(), 2u);
    // After Yes every key frame is new, while the name set earlier is kept.
    for (Vortiq::KeyFrame* keyFrame : branch->keyFrames) EXPECT_GE(keyFrame->number(), firstNew);
    window_->engine().resume();
}

}  // namespace
}  // namespace rotalux
