// The branch editor's logic against the real capture engine and the demo turntable: a branch
// inserted and kept with its properties, merged into the root turn, recorded again, and the
// wizard cancelled or stepped back at each step without leaving half a branch behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/sequence_wizard.h"
#include "capture/demo_turntable_source.h"
#include "capture/engine_test_support.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

using Vortiq::test::eventually;

class SequenceWizardTest : public ::testing::Test {
protected:
    SequenceWizardTest() {
        settings.setInt("Turn", "Period", 20000);
        engine = std::make_unique<Vortiq::System>(&sink, settings, clock);
        engine->pause();
        source = std::make_unique<Vortiq::DemoTurntableSource>(Vortiq::DemoTurntableParameters{}, clock);
        engine->attachSource(source.get());
        // A root turn of a few key frames, taken at the user's request.
        engine->requestNewSequence();
        EXPECT_TRUE(eventually([&] { return sink.count(WM_SEQUENCE_CREATED) == 1; }));
        for (int n = 0; n < kRootFrames; ++n) addAndWait();
        engine->pause();
        root = engine->animation().root();
    }
    ~SequenceWizardTest() override { engine->quit(); }

    void addAndWait() {
        const size_t expected = sink.count(WM_KEYFRAME_ADDED) + 1;
        engine->requestKeyFrame();
        engine->resume();
        ASSERT_TRUE(eventually([&] { return sink.count(WM_KEYFRAME_ADDED) >= expected; }));
    }
    // Steps 1 to 3 of a new branch from root key frame start, with pictures in all.
    void recordBranch(SequenceWizard& wizard, int32_t start, int pictures) {
        wizard.beginNew();
        wizard.select(start);
        ASSERT_FALSE(wizard.next());
        ASSERT_EQ(wizard.step(), 2);
        const size_t started = sink.count(WM_RECORDING_STARTED);
        ASSERT_FALSE(wizard.next());
        ASSERT_EQ(wizard.step(), 3);
        ASSERT_TRUE(eventually([&] { return sink.count(WM_RECORDING_STARTED) > started; }));
        wizard.onRecordingStarted();
        ASSERT_NE(wizard.shownSequence(), nullptr);
        ASSERT_TRUE(eventually([&] { return wizard.branchPictureCount() >= 1; }));
        while (wizard.branchPictureCount() < pictures) {
            const int32_t before = wizard.branchPictureCount();
            wizard.addPicture();
            ASSERT_TRUE(eventually([&] { return wizard.branchPictureCount() > before; }));
        }
    }
    size_t keyFrameCount() const { return engine->animation().keyFrames().size(); }

    static constexpr int kRootFrames = 4;
    test::TempDataRoot dataRoot;
    Settings& settings = Settings::instance();
    ManualClock clock{1000};
    Vortiq::test::TimedSink sink{clock};
    std::unique_ptr<Vortiq::DemoTurntableSource> source;
    std::unique_ptr<Vortiq::System> engine;
    Vortiq::Sequence* root = nullptr;
};

TEST_F(SequenceWizardTest, IndependentBranchIsKeptOnlyWithDescriptionZoneAndTrigger) {
    SequenceWizard wizard(*engine, &sink, settings);
    wizard.setPreviewSize(640, 480);
    recordBranch(wizard, 2, 1);
    // One picture (the start view) is not a branch yet.
    auto warning = wizard.next();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->stringNumber, sequence_text::kAddMorePictures);
    EXPECT_EQ(wizard.step(), 3);
    wizard.addPicture();
    ASSERT_TRUE(eventually([&] { return wizard.branchPictureCount() >= 2; }));
    ASSERT_FALSE(wizard.next());
    ASSERT_EQ(wizard.step(), 4);
    wizard.setMerge(false);
    EXPECT_FALSE(settings.getBool("App", "InsertRootSequence", true));

    // Each missing property in turn, then all of them.
    EXPECT_EQ(wizard.next()->stringNumber, sequence_text::kNoDescription);
    wizard.setDescription("   ");
    EXPECT_EQ(wizard.next()->focus, WizardWarning::Focus::description);
    wizard.setDescription("  lid opens ");
    EXPECT_EQ(wizard.next()->stringNumber, sequence_text::kNoZone);
    wizard.pressZone(100, 100);
    wizard.releaseZone(100, 100);  // a click draws a zone of no size
    EXPECT_TRUE(wizard.zone().empty());
    EXPECT_EQ(wizard.zoneText(), loadString(sequence_text::kZoneHint));
    EXPECT_EQ(wizard.next()->stringNumber, sequence_text::kNoZone);
    wizard.pressZone(300, 200);
    wizard.dragZone(-20, 900);  // dragged past the preview's corner: clipped
    wizard.releaseZone(-20, 900);
    EXPECT_EQ(wizard.zone(), (Vortiq::Zone{0, 200, 300, 479}));
    EXPECT_EQ(wizard.zoneText(), "上:200, 下:479, 左:0, 右:300");
    EXPECT_EQ(wizard.next()->stringNumber, sequence_text::kNoTrigger);
    EXPECT_EQ(wizard.outcome(), SequenceWizard::Outcome::open);
    wizard.setTrigger(Vortiq::Sequence::kTriggerUp);
    EXPECT_FALSE(wizard.next());
    EXPECT_EQ(wizard.outcome(), SequenceWizard::Outcome::accepted);

    Vortiq::Sequence* branch = wizard.shownSequence();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->name, "lid opens");
    EXPECT_EQ(branch->triggerType, Vortiq::Sequence::kTriggerUp);
    EXPECT_EQ(branch->zone, (Vortiq::Zone{0, 200, 300, 479}));
    EXPECT_EQ(branch->previewWidth, 640);
    EXPECT_EQ(branch->parentKeyFrame, root->keyFrames[2]);
    EXPECT_EQ(root->keyFrames[2]->subSequences, std::vector<Vortiq::Sequence*>{branch});
    EXPECT_GE(branch->keyFrames.size(), 2u);
    EXPECT_EQ(root->keyFrames.size(), static_cast<size_t>(kRootFrames));
    EXPECT_TRUE(engine->isModified());
}

TEST_F(SequenceWizardTest, MergedBranchFollowsItsStartFrameInTheRootTurn) {
    SequenceWizard wizard(*engine, &sink, settings);
    recordBranch(wizard, 1, 3);
    ASSERT_FALSE(wizard.next());
    ASSERT_EQ(wizard.step(), 4);
    wizard.setMerge(true);
    Vortiq::Sequence* branch = wizard.shownSequence();
    const std::vector<Vortiq::KeyFrame*> recorded = branch->keyFrames;
    const std::vector<Vortiq::KeyFrame*> before = root->keyFrames;
    ASSERT_FALSE(wizard.next());
    EXPECT_EQ(wizard.outcome(), SequenceWizard::Outcome::accepted);
    EXPECT_EQ(wizard.shownSequence(), nullptr);

    // Root 0, 1, the branch without its start view, then 2, 3.
    std::vector<Vortiq::KeyFrame*> expected{before[0], before[1], recorded[1], recorded[2], before[2], before[3]};
    EXPECT_EQ(root->keyFrames, expected);
    for (Vortiq::KeyFrame* keyFrame : root->keyFrames) EXPECT_EQ(keyFrame->sequence, root);
    EXPECT_EQ(engine->animation().sequences().size(), 1u);
    EXPECT_TRUE(before[1]->subSequences.empty());
    EXPECT_EQ(keyFrameCount(), expected.size());  // the repeated start view is gone
}

TEST_F(SequenceWizardTest, RecordingAgainReplacesTheOldPicturesAndKeepsTheProperties) {
    Vortiq::Sequence* branch = nullptr;
    {
        SequenceWizard wizard(*engine, &sink, settings);
        recordBranch(wizard, 0, 3);
        ASSERT_FALSE(wizard.next());
        wizard.setMerge(false);
        wizard.setDescription("lid");
        wizard.setPreviewSize(640, 480);
        wizard.pressZone(10, 10);
        wizard.releaseZone(50, 60);
        wizard.setTrigger(Vortiq::Sequence::kTriggerClick);
        ASSERT_FALSE(wizard.next());
        branch = wizard.shownSequence();
    }
    const size_t oldCount = branch->keyFrames.size();
    const int32_t firstNewNumber = engine->animation().nextKeyFrameNumber();

    SequenceWizard again(*engine, &sink, settings);
    again.beginAgain(*branch);
    EXPECT_EQ(again.step(), 2);
    EXPECT_FALSE(again.canGoBack());
    EXPECT_EQ(again.chosenStart(), 0);
    EXPECT_EQ(again.description(), "lid");
    const size_t started = sink.count(WM_RECORDING_STARTED);
    ASSERT_FALSE(again.next());
    ASSERT_TRUE(eventually([&] { return sink.count(WM_RECORDING_STARTED) > started; }));
    again.onRecordingStarted();
    ASSERT_TRUE(eventually([&] { return again.branchPictureCount() >= 1; }));
    again.addPicture();
    ASSERT_TRUE(eventually([&] { return again.branchPictureCount() >= 2; }));
    ASSERT_FALSE(again.next());
    again.setMerge(false);
    ASSERT_FALSE(again.next());
    EXPECT_EQ(again.outcome(), SequenceWizard::Outcome::accepted);

    EXPECT_EQ(again.shownSequence(), branch);
    EXPECT_EQ(branch->name, "lid");
    EXPECT_EQ(branch->triggerType, Vortiq::Sequence::kTriggerClick);
    EXPECT_EQ(branch->zone, (Vortiq::Zone{10, 10, 50, 60}));
    ASSERT_GE(branch->keyFrames.size(), 2u);
    for (Vortiq::KeyFrame* keyFrame : branch->keyFrames) {
        EXPECT_GE(keyFrame->number(), firstNewNumber);  // numbers only grow: no old picture stays
    }
    EXPECT_EQ(keyFrameCount(), kRootFrames + branch->keyFrames.size());  // the old ones destroyed
    EXPECT_GE(oldCount, 3u);
}

// Cancelling, or stepping back from the recording, at any point leaves the animation as it
// was before the wizard opened.
class SequenceWizardCancelTest : public SequenceWizardTest, public ::testing::WithParamInterface<int> {};

TEST_P(SequenceWizardCancelTest, LeavesNothingHalfInserted) {
    const int32_t leaveAt = GetParam();
    {
        SequenceWizard wizard(*engine, &sink, settings);
        if (leaveAt <= 2) {
            wizard.beginNew();
            if (leaveAt == 2) {
                ASSERT_FALSE(wizard.next());
            }
            wizard.cancel();
        } else {
            recordBranch(wizard, 1, 2);
            if (leaveAt >= 4) {
                ASSERT_FALSE(wizard.next());
            }
            if (leaveAt == 5) {
                wizard.back();  // from 4 to 3: the pictures recorded so far are discarded
                ASSERT_EQ(wizard.step(), 3);
                wizard.onRecordingStarted();
            }
            if (leaveAt == 6) {
                wizard.back();
                wizard.back();  // from 3 to 2: the branch goes
                ASSERT_EQ(wizard.step(), 2);
                engine->pause();
                EXPECT_EQ(engine->animation().sequences().size(), 1u);
            }
            wizard.cancel();
        }
        EXPECT_EQ(wizard.outcome(), SequenceWizard::Outcome::cancelled);
    }
    // Whatever the engine had been asked, nothing arrives after the wizard has gone.
    engine->resume();
    for (int n = 0; n < 5; ++n) {
        engine->pause();
        engine->resume();
    }
    engine->pause();
    EXPECT_EQ(engine->animation().sequences().size(), 1u);
    EXPECT_EQ(keyFrameCount(), static_cast<size_t>(kRootFrames));
    EXPECT_EQ(root->keyFrames.size(), static_cast<size_t>(kRootFrames));
    for (Vortiq::KeyFrame* keyFrame : root->keyFrames) EXPECT_TRUE(keyFrame->subSequences.empty());
}

// 1 and 2: in those steps; 3 and 4: while and after recording; 5: after restarting the
// recording from step 4; 6: after stepping back from the recording to step 2.
INSTANTIATE_TEST_SUITE_P(Steps, SequenceWizardCancelTest, ::testing::Values(1, 2, 3, 4, 5, 6));

TEST_F(SequenceWizardTest, CancelRightAfterTheBranchIsRequestedLeavesNoBranch) {
    // The engine may not yet have made the branch when the user cancels.
    SequenceWizard wizard(*engine, &sink, settings);
    wizard.beginNew();
    ASSERT_FALSE(wizard.next());
    ASSERT_FALSE(wizard.next());
    wizard.cancel();
    engine->resume();
    engine->pause();
    EXPECT_EQ(engine->animation().sequences().size(), 1u);
    EXPECT_EQ(keyFrameCount(), static_cast<size_t>(kRootFrames));
}

// Step 2's overlay blended in one picture: the start picture at the reference opacity over the
// live picture, rounded, at the opacity's ends exactly one of the two.
TEST(BlendReferenceTest, StartPictureOverTheLivePictureAtTheReferenceOpacity) {
    RgbImage live(3, 2), reference(3, 2), out;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            live.at(x, y) = {static_cast<uint8_t>(x * 100), 255, 0};
            reference.at(x, y) = {static_cast<uint8_t>(200 - y * 50), 0, 255};
        }
    struct Case {
        int32_t alpha;
        Rgb8 at10;  // pixel (1, 0): live (100, 255, 0), reference (200, 0, 255)
    };
    for (const Case& c : {Case{0, {100, 255, 0}}, Case{255, {200, 0, 255}}, Case{127, {150, 128, 127}},
                          Case{300, {200, 0, 255}}}) {
        blendReference(live, reference, c.alpha, out);
        ASSERT_EQ(out.size(), live.size());
        EXPECT_EQ(out.at(1, 0).red, c.at10.red) << c.alpha;
        EXPECT_EQ(out.at(1, 0).green, c.at10.green) << c.alpha;
        EXPECT_EQ(out.at(1, 0).blue, c.at10.blue) << c.alpha;
    }
    blendReference(live, reference, 127, out);
    EXPECT_EQ(out.at(2, 1).red, 175);  // (200 * 128 + 150 * 127) / 255 = 175.1
}

}  // namespace
}  // namespace rotalux
