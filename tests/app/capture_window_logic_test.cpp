// The main capture window's decisions without a widget: layout numbers, the key-frame strip,
// texts, timing edits, the answers to the engine's messages and the zone drag.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/capture_window_logic.h"
#include "capture/animation.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

// ---- Layout ----

TEST(CaptureLayoutTest, PreviewIsUnscaledBelowTheLimitAndExactlyTheLimitAbove) {
    const LayoutSettings defaults;
    const double limit = maxPreviewHeight(1080, defaults);
    // 1080 minus 70, 40, 20, 20 and 50 is 880, and 880 / 1.125 gives a limit of about 782.2 pixels
    // of preview height.
    EXPECT_DOUBLE_EQ(limit, (1080 - 70 - 40 - 20 - 20 - 50) / 1.125);

    struct Case {
        int32_t frameWidth, frameHeight;
        double scale;
        int32_t previewWidth, previewHeight, thumbWidth, thumbHeight;
    };
    // Frames within the limit keep scale 1; taller ones are scaled so their height becomes 782.
    // The expected thumbnails are one eighth of the preview, rounded down: 1920 x 1080 gives a
    // 1390 x 782 preview, and 1390 / 8 = 173.75 becomes 173. The 1000 x 783 case sits one pixel
    // above the limit.
    const Case cases[] = {
        {1280, 720, 1.0, 1280, 720, 160, 90},
        {640, 480, 1.0, 640, 480, 80, 60},
        {1920, 1080, limit / 1080, static_cast<int32_t>(1920 * (limit / 1080)), 782, 173, 97},
        {1000, 783, limit / 783, static_cast<int32_t>(1000 * (limit / 783)), 782, 124, 97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight));
        const CaptureLayout l = computeCaptureLayout(c.frameWidth, c.frameHeight, limit, defaults);
        EXPECT_DOUBLE_EQ(l.scale, c.scale);
        EXPECT_EQ(l.previewWidth, c.previewWidth);
        EXPECT_EQ(l.previewHeight, c.previewHeight);
        EXPECT_EQ(l.thumbWidth, c.thumbWidth);
        EXPECT_EQ(l.thumbHeight, c.thumbHeight);
        // Even after rounding, the preview never exceeds the limit.
        EXPECT_LE(l.previewHeight, limit);
    }
}

TEST(CaptureLayoutTest, ControlsStackBelowTheStripWithTheMessageAreaAtTheBottom) {
    LayoutSettings s;
    const CaptureLayout big = computeCaptureLayout(1280, 720, 782.2, s);
    // With the default margin of 10, the strip starts at y 10 and is 90 high. The buttons sit at
    // 10 + 90 + 10 = 110, the preview at 110 + 20 + 10 = 140, and the message label at 140 + 720 +
    // 10 = 870, with the area 20 below it. The scroll bar ends at 320 + 1210 = 1530, the preview's
    // right edge.
    EXPECT_EQ(big.strip, (IntRect{250, 10, 1280, 90}));
    EXPECT_EQ(big.previousButton.x, 250);
    EXPECT_EQ(big.previousButton.y, 110);
    EXPECT_EQ(big.nextButton.x, 280);
    EXPECT_EQ(big.scrollBar, (IntRect{320, 110, 1210, 20}));
    EXPECT_EQ(big.preview, (IntRect{250, 140, 1280, 720}));
    EXPECT_EQ(big.messageLabel.y, 870);
    EXPECT_EQ(big.messageArea, (IntRect{0, 890, 1530, 60}));

    // A small frame keeps the message rows at 340 at least and the area 600 wide.
    const CaptureLayout small = computeCaptureLayout(320, 240, 782.2, s);
    // Here the strip is only 30 high, so the label would fall at 330; it is raised to 340. The
    // natural width of 250 + 320 = 570 is widened to 600.
    EXPECT_EQ(small.messageLabel.y, 340);
    EXPECT_EQ(small.messageArea, (IntRect{0, 360, 600, 60}));

    // The margins and heights come from the settings.
    s.margin = 20;
    s.scrollBarHeight = 30;
    s.messageTipHeight = 25;
    s.messageEditHeight = 70;
    const CaptureLayout custom = computeCaptureLayout(1280, 720, 782.2, s);
    // The larger margin and the taller scroll bar shift every row: buttons at 20 + 90 + 20,
    // preview at 130 + 20 + 30 = 180, and area at 180 + 720 + 20 + 25 = 945.
    EXPECT_EQ(custom.strip.y, 20);
    EXPECT_EQ(custom.previousButton.y, 40 + 90);
    EXPECT_EQ(custom.preview.y, 130 + 20 + 30);
    EXPECT_EQ(custom.messageArea, (IntRect{0, 180 + 720 + 20 + 25, 1530, 70}));
}

TEST(CaptureLayoutTest, SettingsAreReadWithTheirDefaults) {
    test::TempDataRoot root;
    // The program directory comes from ROTALUX_PROGRAM_DIR when it is set; otherwise it is empty.
    Settings settings(root.path(), std::getenv("ROTALUX_PROGRAM_DIR") ? std::getenv("ROTALUX_PROGRAM_DIR") : "");
    LayoutSettings s = LayoutSettings::read(settings);
    EXPECT_EQ(s.windowBorder, 70);
    EXPECT_EQ(s.messageEditHeightForLimit, 50);
    EXPECT_EQ(s.messageEditHeight, 60);
    // The one setting MessageEditHeight feeds both the edit height and the value used for the
    // limit. Raising it to 80 therefore shrinks the limit to 820 / 1.125, about 728.9.
    settings.setInt("View", "MessageEditHeight", 80);
    settings.setInt("View", "WindowBorder", 100);
    s = LayoutSettings::read(settings);
    EXPECT_EQ(s.messageEditHeightForLimit, 80);
    EXPECT_EQ(s.messageEditHeight, 80);
    EXPECT_DOUBLE_EQ(maxPreviewHeight(1080, s), (1080 - 100 - 40 - 20 - 20 - 80) / 1.125);
}

// ---- Texts and settings ----

TEST(CaptureTextsTest, TimingTextsBecomeMilliseconds) {
    struct Case {
        const char* text;
        std::optional<int32_t> ms;
    };
    // Texts are seconds. Empty or non-numeric text gives 0 rather than no value, text after the
    // number as in "3秒" is ignored, and 0.001 gives 1 ms. Only negative numbers yield no value.
    const Case cases[] = {
        {"", 0}, {"abc", 0}, {"秒", 0}, {"2.5", 2500}, {"120", 120000}, {"1.234", 1234},
        {"3秒", 3000}, {" 4", 4000}, {"0.001", 1}, {"-1", std::nullopt}, {"-0.5x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(timingTextToMs(c.text), c.ms) << c.text;
    // The reverse direction always shows seconds with two decimals.
    EXPECT_EQ(msToTimingText(120000), "120.00");
    EXPECT_EQ(msToTimingText(2500), "2.50");
    EXPECT_EQ(msToTimingText(0), "0.00");
}

TEST(CaptureTextsTest, SourceFailuresAreExplainedFromTheErrorRecord) {
    EXPECT_EQ(sourceFailureText(36097), loadString(182));
    EXPECT_EQ(sourceFailureText(-1), "Reading data from camera failed, please check the device connection!");
    // 36096, next to the one code with its own text, still falls back to the general text.
    for (int32_t other : {0, 244, -268435455, 36096}) EXPECT_EQ(sourceFailureText(other), loadString(181)) << other;
}

TEST(CaptureTextsTest, TimingValuesOutsideTheirRangeAreRefusedWithAHint) {
    struct Case {
        TimingValue value;
        const char* text;
        std::optional<int32_t> ms;
    } const cases[] = {
        {TimingValue::period, "120", 120000},  {TimingValue::period, "0", std::nullopt},
        {TimingValue::period, "abc", std::nullopt}, {TimingValue::period, "-5", std::nullopt},
        {TimingValue::period, "0.5", std::nullopt}, {TimingValue::period, "1e9", std::nullopt},
        {TimingValue::interval, "0.3", 300},   {TimingValue::interval, "0", std::nullopt},
        {TimingValue::stillTime, "2", 2000},   {TimingValue::stillTime, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string hint;
        EXPECT_EQ(acceptTimingText(c.value, c.text, &hint), c.ms);
        // A hint is written exactly when the text is refused.
        EXPECT_EQ(hint.empty(), c.ms.has_value()) << hint;
    }
}

TEST(CaptureTextsTest, ControlsFollowTheState) {
    struct Case {
        CaptureState state;
        bool hasKeyFrames;
        bool combo, record;
        int recordText;
        bool timing, steps;
    };
    // The combo needs key frames and is off while recording. Recording also disables timing and
    // the step buttons and switches the record text to 161.
    const Case cases[] = {
        {CaptureState::NoAnimation, false, false, false, 162, true, false},
        {CaptureState::Ready, false, false, true, 162, true, true},
        {CaptureState::Ready, true, true, true, 162, true, true},
        {CaptureState::Recording, true, false, true, 161, false, false},
        {CaptureState::BranchSelected, true, true, true, 162, true, true},
    };
    // An imported animation has no source: nothing to record from.
    EXPECT_FALSE(controlStates(CaptureState::Ready, true, false).recordEnabled);
    // The two-argument call below leaves the source flag at its default, under which Ready enables
    // recording.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        const ControlStates s = controlStates(c.state, c.hasKeyFrames);
        EXPECT_EQ(s.comboEnabled, c.combo);
        EXPECT_EQ(s.recordEnabled, c.record);
        EXPECT_EQ(s.recordText, loadString(c.recordText));
        EXPECT_EQ(s.timingEnabled, c.timing);
        EXPECT_EQ(s.stepButtonsEnabled, c.steps);
    }
}

// ---- Model answers ----

class CaptureModelTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the data root must exist before settings_ and
    // settings_ before animation_ reads its folders.
    test::TempDataRoot root_;
    Settings settings_{root_.path(), ""};
    Vortiq::Animation animation_{Vortiq::KeyFrameFolders::from(settings_)};

    Vortiq::KeyFrame& addKeyFrame(Vortiq::Sequence& sequence, int32_t elapsed) {
        // The picture path is never read here; only elapsed matters to these tests.
        Vortiq::KeyFrame& k = animation_.addKeyFrame(animation_.makeKeyFrame(std::string("/none.jpg"), &sequence));
        k.elapsed = elapsed;
        return k;
    }
};

TEST_F(CaptureModelTest, TurnFinishedMarksTheKeyFramesAtOrBeyondThePeriod) {
    Vortiq::Sequence& rootSequence = animation_.createRootSequence();
    // With a 4000 ms period, 4000 and 4600 are marked and 3990 is not, so the bound is inclusive.
    // The count is 2, and the stale mark on the second frame is cleared.
    for (int32_t elapsed : {0, 300, 3990, 4000, 4600}) addKeyFrame(rootSequence, elapsed);
    rootSequence.keyFrames[1]->deleted = true;  // an old mark is cleared
    EXPECT_EQ(markKeyFramesBeyondPeriod(rootSequence, 4000), 2);
    std::vector<bool> marks;
    for (auto* k : rootSequence.keyFrames) marks.push_back(k->deleted);
    EXPECT_EQ(marks, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(CaptureModelTest, ComboModeDependsOnTheKindAndKeepsAKnownTrigger) {
    Vortiq::Sequence& rootSequence = animation_.createRootSequence();
    rootSequence.triggerType = Vortiq::Sequence::kCounterClockwise;
    // Counter-clockwise selects index 2 of three items whose first is empty.
    ComboMode mode = applyComboMode(rootSequence);
    EXPECT_EQ(mode.label, loadString(171) + "：");
    EXPECT_EQ(mode.items, (std::vector<std::string>{"", loadString(172), loadString(173)}));
    EXPECT_EQ(mode.selection, 2);

    Vortiq::KeyFrame& parent = addKeyFrame(rootSequence, 0);
    Vortiq::Sequence& branch = animation_.createBranch(parent);
    branch.triggerType = Vortiq::Sequence::kTriggerClick;
    mode = applyComboMode(branch);
    EXPECT_EQ(mode.label, loadString(174) + "：");
    // A branch offers six items, with click last at index 5.
    ASSERT_EQ(mode.items.size(), 6u);
    EXPECT_EQ(mode.items.back(), loadString(179));
    EXPECT_EQ(mode.selection, 5);

    // A sequence of no kind becomes hand-recorded; without a parent there is no click.
    auto loose = std::make_unique<Vortiq::Sequence>();
    loose->triggerType = 3;
    // Without a parent key frame there is no click item, which leaves five items.
    mode = applyComboMode(*loose);
    EXPECT_EQ(loose->kind, Vortiq::Sequence::kByHand);
    EXPECT_EQ(mode.items.size(), 5u);
    EXPECT_EQ(mode.selection, 0) << "the trigger belonged to another kind";
    EXPECT_EQ(comboHoverText(Vortiq::Sequence::kByHand), loadString(156));
    EXPECT_EQ(comboHoverText(Vortiq::Sequence::kTurntable), loadString(157));
}

TEST_F(CaptureModelTest, RecordingCycleThroughTheStates) {
    Vortiq::Sequence& rootSequence = animation_.createRootSequence();
    CaptureWindowLogic logic;
    // Thumbnails 160 wide in a 1280-wide strip show eight at a time.
    logic.strip().setGeometry(160, 1280);
    EXPECT_EQ(logic.state(), CaptureState::NoAnimation);
    EXPECT_EQ(logic.stateText({}), "");

    // Selecting a sequence moves NoAnimation to Ready with no key frame chosen (-1).
    logic.selectSequence(&rootSequence, 0);
    EXPECT_EQ(logic.state(), CaptureState::Ready);
    EXPECT_EQ(logic.currentKeyFrame(), -1);
    EXPECT_EQ(logic.recordAction(), RecordAction::startRecording);
    EXPECT_EQ(logic.stateText({}), loadString(166));

    logic.enterRecording();
    EXPECT_EQ(logic.recordAction(), RecordAction::stop);
    EXPECT_EQ(logic.stateText({}), loadString(167));
    // A running countdown uses string 168 with its seconds; at 0 it switches to 169. Both have 170
    // appended.
    EXPECT_EQ(logic.stateText({true, 12}), loadString(168, 12) + loadString(170));
    EXPECT_EQ(logic.stateText({true, 0}), loadString(169) + loadString(170));

    // Each added key frame becomes the selected one and scrolls into view.
    uint32_t now = 5000;
    for (int32_t i = 0; i < 20; ++i) {
        addKeyFrame(rootSequence, i * 300);
        // Each key frame arrives 300 ms after the last one.
        logic.keyFrameAdded(i, now += 300);
        EXPECT_EQ(logic.currentKeyFrame(), i);
    }
    // Twenty thumbnails take 3200 pixels, so showing the last one pushes the strip to its end,
    // position 100.
    EXPECT_EQ(logic.strip().position(), 100);
    EXPECT_FALSE(logic.previous(now)) << "no stepping while recording";

    logic.enterReady();
    // After a root recording, Record asks before recording the root again, and the state text
    // counts the 20 key frames.
    EXPECT_EQ(logic.recordAction(), RecordAction::askRerecordRoot);
    EXPECT_EQ(logic.stateText({}), loadString(164, 20));
    EXPECT_FALSE(logic.showsSelectedKeyFrame(now)) << "a state change ends the key frame display";
    // A key frame the user chose stays shown, with its number, until the live picture is
    // asked for again; one the engine added is shown for two seconds.
    EXPECT_TRUE(logic.previous(now));
    EXPECT_EQ(logic.currentKeyFrame(), 18);
    EXPECT_TRUE(logic.showsSelectedKeyFrame(now + 60000));
    // Index 18 is shown as the 19th of 20, counting from one.
    EXPECT_EQ(logic.stateText({}).rfind("正在显示第19张画面（共20张）", 0), 0u) << logic.stateText({});
    logic.backToLive();
    EXPECT_FALSE(logic.showsSelectedKeyFrame(now + 1));
    EXPECT_EQ(logic.stateText({}), loadString(164, 20));
    logic.keyFrameAdded(19, now);
    // A key frame the engine added stays shown for less than 2000 ms: yes at 1999, no at 2000.
    EXPECT_TRUE(logic.showsSelectedKeyFrame(now + 1999));
    EXPECT_FALSE(logic.showsSelectedKeyFrame(now + 2000));
    EXPECT_TRUE(logic.previous(now));
    EXPECT_TRUE(logic.next(now));
    EXPECT_FALSE(logic.next(now)) << "already at the last";
    // The expected index comes from the strip's own geometry, so the check holds at whatever
    // scroll position the strip has reached.
    const int32_t underClick = logic.strip().indexAt(5);
    EXPECT_TRUE(logic.clickStrip(5, now));
    EXPECT_EQ(logic.currentKeyFrame(), underClick);
    // 1279 + 3200 lies past every thumbnail, so the click is refused.
    EXPECT_FALSE(logic.clickStrip(1279 + 160 * 20, now));
}

TEST_F(CaptureModelTest, DraggingAZoneNeedsABranchAndIsNormalisedAndClamped) {
    Vortiq::Sequence& rootSequence = animation_.createRootSequence();
    Vortiq::KeyFrame& parent = addKeyFrame(rootSequence, 0);
    Vortiq::Sequence& branch = animation_.createBranch(parent);
    addKeyFrame(branch, 0);

    CaptureWindowLogic logic;
    logic.selectSequence(&rootSequence, 1);
    logic.pressPreview(10, 10);
    // Even with the button pressed, a root sequence takes no zone.
    EXPECT_FALSE(logic.movePreview(50, 50, 640, 480)) << "the root has no zone";
    EXPECT_TRUE(rootSequence.zone.empty());

    // Selecting a branch gives its own state, and Record then asks before re-recording the branch.
    logic.selectSequence(&branch, 1);
    EXPECT_EQ(logic.state(), CaptureState::BranchSelected);
    EXPECT_EQ(logic.recordAction(), RecordAction::askRerecordBranch);
    EXPECT_FALSE(logic.movePreview(50, 50, 640, 480)) << "moving without the button held";
    logic.pressPreview(300, 200);
    // Fractions are cut and the corners sorted. A press at 300, 200 and a move to 100.7, 50.2 give
    // the zone 100, 50 to 300, 200, and the preview size is stored with it.
    EXPECT_TRUE(logic.movePreview(100.7, 50.2, 640, 480));
    EXPECT_EQ(branch.zone, (Vortiq::Zone{100, 50, 300, 200}));
    EXPECT_EQ(branch.previewWidth, 640);
    EXPECT_EQ(branch.previewHeight, 480);
    // Points outside the 640 x 480 preview are clamped: -40 to 0 and 900 to 480.
    EXPECT_TRUE(logic.movePreview(-40, 900, 640, 480));
    EXPECT_EQ(branch.zone, (Vortiq::Zone{0, 200, 300, 480}));
    // Release ends the drag; later moves change nothing.
    logic.releasePreview(0, 0);
    EXPECT_FALSE(logic.movePreview(10, 10, 640, 480));
    EXPECT_EQ(branch.zone, (Vortiq::Zone{0, 200, 300, 480}));

    // Both x values clamp to 640 and the press's y clamps to 480, so the zone can come out zero
    // wide.
    EXPECT_EQ(zoneFromDrag(700, 500, 650, -5, 640, 480), (Vortiq::Zone{640, 0, 640, 480}));
    EXPECT_EQ(remainingRecordingSeconds(4000, 500, 0), 4);
    EXPECT_EQ(remainingRecordingSeconds(120000, 5000, 100000), 37);
    EXPECT_LE(remainingRecordingSeconds(4000, 500, 4900), 0);
}

}  // namespace
}  // namespace rotalux
