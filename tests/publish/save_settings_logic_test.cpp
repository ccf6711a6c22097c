// The save settings without their dialog: the name of the day, the values written on OK,
// the refusals and the questions about the target; and the checks of the sequences.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/string_table.h"
#include "publish/publisher.h"
#include "publish/root_frame_selection.h"
#include "publish/save_settings_logic.h"
#include "publish/sequence_validation.h"
#include "storage/test_animation.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;
using rotalux::loadString;
using rotalux::test::BranchedAnimation;
using rotalux::test::StorageFixture;

// Builds a root sequence named "main" with the given number of frames. open passes a 1280 x 720
// source size, which sets the aspect, and a day string, which sets the proposed name.
struct Turn : StorageFixture {
    Sequence& root = animation.createRootSequence();
    explicit Turn(int frames = 10) {
        root.name = "main";
        for (int i = 0; i < frames; ++i) addKeyFrame(root);
    }
    SaveSettingsLogic open(std::string today = "20131207") { return {settings, root, {1280, 720}, std::move(today)}; }
};

const SaveSettingsLogic::Ask kNever = [](const std::string&) { return false; };
const SaveSettingsLogic::Ask kAlways = [](const std::string&) { return true; };

// Every open on the same day proposes the next suffix, even without an accept. A different day
// starts again at _1, and returning to the first day afterwards gives _1 again. Gif adds ".gif" to
// the path, while flash as a folder adds no extension.
TEST(SaveSettingsLogic, ProposesTheNameOfTheDayAndCountsItsSaves) {
    Turn turn;
    EXPECT_EQ(turn.open().name(), "20131207_1");
    EXPECT_EQ(turn.open().name(), "20131207_2");
    EXPECT_EQ(turn.open().name(), "20131207_3");
    EXPECT_EQ(turn.open("20131208").name(), "20131208_1");
    SaveSettingsLogic logic = turn.open();
    logic.setType(SaveType::gif);
    EXPECT_EQ(fs::path(logic.path()).filename(), "20131207_1.gif");
    logic.setType(SaveType::flash);
    logic.setSingleSwf(false);
    EXPECT_EQ(fs::path(logic.path()).filename(), "20131207_1");
}

TEST(SaveSettingsLogic, OkWritesTheValuesOfTheFields) {
    Turn turn;
    const fs::path out = fs::path(turn.settings.dataRoot()) / "out";
    struct Case {
        int32_t speed;
        double mb;
        int delay;
        int maxFileSize;
    };
    for (const Case c : {Case{99, 3.0, 10, 3145728}, Case{0, 0.5, 1000, 524288}}) {
        SaveSettingsLogic logic = turn.open();
        logic.setType(SaveType::gif);
        logic.editWidth(640);
        EXPECT_EQ(logic.height(), 360) << "the aspect of the 1280 x 720 source";
        logic.setSpeed(c.speed);
        logic.setMaxFileSizeMb(c.mb);
        // Only 4 of the ten frames stay selected after accept.
        logic.setRootFrames(4);
        logic.setPath((out / "a.gif").string());
        ASSERT_FALSE(logic.accept(kAlways));
        EXPECT_EQ(turn.settings.getInt("GIF", "Delay", 0), c.delay);
        EXPECT_EQ(turn.settings.getInt("GIF", "MaxFileSize", 0), c.maxFileSize);
        EXPECT_EQ(turn.settings.getInt("GIF", "ImageHeight", 0), 360);
        EXPECT_EQ(turn.settings.getInt("Save", "FileType", 0), static_cast<int>(SaveType::gif));
        // The folder of the chosen path is stored, not the file.
        EXPECT_EQ(turn.settings.getString("GIF", "LastSaveDir"), out.string());
        int selected = 0;
        for (const KeyFrame* k : turn.root.keyFrames) selected += k->selected;
        EXPECT_EQ(selected, 4);
    }
}

// Each case points the pictures type at a folder that already holds a set. Bad fields are reported
// before any question: width 0 gives message 242, no root frames gives 239, and 11 of 10 gives 240
// with 10. When the fields are valid, question 249 is asked, and the answer No is a refusal with
// an empty message.
TEST(SaveSettingsLogic, RefusesBadFieldsAndAsksBeforeReplacingAPictureSet) {
    Turn turn;
    const fs::path set = fs::path(turn.settings.dataRoot()) / "set";
    fs::create_directories(set / "pictures");
    // The existing pictures/0.jpg is what marks the folder as an earlier picture set.
    std::ofstream(set / "pictures" / "0.jpg") << "old";
    struct Case {
        std::function<void(SaveSettingsLogic&)> change;
        std::string message;  // "" when the user said No
    };
    const Case cases[] = {
        {[](SaveSettingsLogic& l) { l.editWidth(0); }, loadString(242)},
        {[](SaveSettingsLogic& l) { l.setRootFrames(0); }, loadString(239)},
        {[](SaveSettingsLogic& l) { l.setRootFrames(11); }, loadString(240, 10)},
        {[](SaveSettingsLogic&) {}, ""},  // the old set: asked (string-table entry 249), No
    };
    for (const Case& c : cases) {
        SaveSettingsLogic logic = turn.open();
        logic.setType(SaveType::pictures);
        logic.setPath(set.string());
        c.change(logic);
        std::vector<std::string> asked;
        const auto refused = logic.accept([&](const std::string& q) {
            asked.push_back(q);
            return false;
        });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message, c.message);
        EXPECT_EQ(asked, c.message.empty() ? std::vector<std::string>{loadString(249)} : std::vector<std::string>{});
        // The stored file type must not become pictures, which shows that nothing was written on
        // refusal.
        EXPECT_NE(turn.settings.getInt("Save", "FileType", 0), static_cast<int>(SaveType::pictures))
            << "a refused OK writes nothing";
    }
}

// A turn with no frames and two snapshots. Only the pictures type accepts it, and the publish-time
// check agrees: the other types give snapshotsAloneRefusal and a noPictures problem.
TEST(SaveSettingsLogic, SnapshotsAloneAreSavedAsAPictureSetAndRefusedByTheOutputsOfTheTurn) {
    Turn turn(0);
    turn.addSnapshot();
    turn.addSnapshot();
    const fs::path out = fs::path(turn.settings.dataRoot()) / "out";
    struct Case {
        SaveType type;
        const char* name;
        bool saves;
    };
    for (const Case c : {Case{SaveType::pictures, "set", true}, Case{SaveType::gif, "a.gif", false},
                         Case{SaveType::html5, "a.html", false}, Case{SaveType::flash, "a.swf", false}}) {
        SCOPED_TRACE(c.name);
        SaveSettingsLogic logic = turn.open();
        logic.setSnapshotCount(2);
        logic.setType(c.type);
        // With no frames recorded, the root frame count is 0 for every type.
        EXPECT_EQ(logic.rootFrames(), 0);
        logic.setPath((out / c.name).string());
        const auto refused = logic.accept(kAlways);
        // Built even after a refusal so that the publication's check can be compared with the
        // dialog's answer.
        Publication publication(turn.settings, turn.animation, logic.target(), logic.values());
        if (c.saves) {
            ASSERT_FALSE(refused) << refused->message;
            EXPECT_FALSE(publication.check()) << publication.check()->message;
        } else {
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->message, snapshotsAloneRefusal());
            ASSERT_TRUE(publication.check());
            EXPECT_EQ(publication.check()->problem, PublishProblem::noPictures);
        }
    }
    // Told of no snapshot, the dialog still refuses an empty turn.
    SaveSettingsLogic logic = turn.open();
    logic.setType(SaveType::pictures);
    logic.setPath((out / "none").string());
    const auto refused = logic.accept(kAlways);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, loadString(239));
}

// Each case spoils one field of an animation that passes at first. A branch without a name gives
// 188, with an empty zone 189, and with no direction 190; a root with no direction gives 191. The
// problem points at the spoiled sequence.
TEST(SequenceValidation, NamesTheFirstSequenceThatCannotBeSaved) {
    struct Case {
        std::function<void(BranchedAnimation&)> spoil;
        int message;
        bool branch;
    };
    const Case cases[] = {
        {[](BranchedAnimation& a) { a.branch->name.clear(); }, 188, true},
        {[](BranchedAnimation& a) { a.branch->zone = {}; }, 189, true},
        {[](BranchedAnimation& a) { a.branch->triggerType = 0; }, 190, true},
        {[](BranchedAnimation& a) { a.rootSequence->triggerType = 0; }, 191, false},
    };
    for (const Case& c : cases) {
        BranchedAnimation animation;
        ASSERT_FALSE(findUnsavableSequence(animation.animation));
        c.spoil(animation);
        const auto problem = findUnsavableSequence(animation.animation);
        ASSERT_TRUE(problem) << c.message;
        EXPECT_EQ(problem->message, loadString(c.message));
        EXPECT_EQ(problem->sequence, c.branch ? animation.branch : animation.rootSequence);
    }
}

// A root with a direction but no frames is refused with 192, naming "main". One snapshot lifts the
// refusal, and after that even a root without a direction passes.
TEST(SequenceValidation, AnUnrecordedTurnIsRefusedUnlessThereAreSnapshots) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    root.name = "main";
    root.triggerType = Sequence::kClockwise;
    const auto problem = findUnsavableSequence(fixture.animation);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, loadString(192, "main"));
    fixture.addSnapshot();
    EXPECT_FALSE(findUnsavableSequence(fixture.animation));
    root.triggerType = 0;  // a direction means nothing without a turn
    EXPECT_FALSE(findUnsavableSequence(fixture.animation));
}

}  // namespace
