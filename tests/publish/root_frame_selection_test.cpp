/*
 * Tests how root key frames are chosen for an export. evenlySpacedPositions spreads a count of
 * picks over the candidate positions, selectRootFrames marks the frames at those positions among
 * the undeleted root frames, and checkRootCount judges a count for each save type. The RootFrames
 * fixture builds a root sequence and reads back which indexes end up selected. A count that is
 * refused must leave the earlier selection as it was.
 */
#include <gtest/gtest.h>

#include "publish/root_frame_selection.h"
#include "storage/test_animation.h"

namespace {

using namespace Vortiq;
using rotalux::test::StorageFixture;

// Where the count does not exceed the candidates, each expected position is i × candidates / count
// rounded to the nearest, halves up: 10 of 4 gives 0, 2.5, 5, 7.5, which becomes 0, 3, 5, 8. Zero
// and negative counts give an empty list.
TEST(EvenlySpacedPositions, FollowsTheRoundingRule) {
    struct Case { int32_t candidates, count; std::vector<int32_t> expected; };
    const std::vector<Case> cases = {
        {10, 4, {0, 3, 5, 8}},
        {10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {7, 3, {0, 2, 5}},
        {36, 8, {0, 5, 9, 14, 18, 23, 27, 32}},
        {5, 1, {0}},
        {3, 5, {0, 0, 1, 1, 2}},  // more than recorded repeats candidates
        {10, 0, {}},
        {10, -3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evenlySpacedPositions(c.candidates, c.count), c.expected) << c.count << " of " << c.candidates;
}

// root is declared before frames, so it already exists when the constructor body adds frames to
// it.
struct RootFrames : StorageFixture {
    Sequence& root = animation.createRootSequence();
    std::vector<KeyFrame*> frames;
    explicit RootFrames(int count) {
        for (int i = 0; i < count; ++i) frames.push_back(&addKeyFrame(root, {}, true));
    }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i]->selected) out.push_back(static_cast<int>(i));
        return out;
    }
};

TEST(SelectRootFrames, ClearsEarlierChoicesAndSkipsDeletedFrames) {
    RootFrames fixture(12);
    fixture.frames[1]->deleted = true;
    fixture.frames[11]->deleted = true;
    // Candidates are the ten frames 0, 2..10: positions 0, 3, 5, 8 are frames 0, 4, 6, 9.
    ASSERT_TRUE(selectRootFrames(fixture.root, 4));
    EXPECT_EQ(fixture.selected(), (std::vector<int>{0, 4, 6, 9}));

    // A count of zero clears every earlier choice.
    ASSERT_TRUE(selectRootFrames(fixture.root, 0));
    EXPECT_TRUE(fixture.selected().empty());

    // Selection is a flag, so a count far above the ten candidates marks each candidate once.
    ASSERT_TRUE(selectRootFrames(fixture.root, 1'000'000'000));  // every candidate, at once
    EXPECT_EQ(fixture.selected(), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// With five frames, a count of 6 is too many for flash while 5 passes, and 0 is too few for
// pictures. Input type 2 needs a direction. Gif accepts 50 and html5 accepts 0 unchecked.
TEST(SelectRootFrames, ValidatesTheCountForFlashAndPicturesOnly) {
    struct Case {
        SaveType type;
        int inputType;
        int32_t direction;
        int32_t count;
        RootCountProblem expected;
    };
    const std::vector<Case> cases = {
        {SaveType::pictures, 1, 0, 0, RootCountProblem::tooFew},
        {SaveType::flash, 1, 0, 6, RootCountProblem::tooMany},
        {SaveType::flash, 1, 0, 5, RootCountProblem::none},
        {SaveType::pictures, 2, 0, 3, RootCountProblem::noDirection},
        {SaveType::pictures, 2, 1, 3, RootCountProblem::none},
        {SaveType::gif, 2, 0, 50, RootCountProblem::none},
        {SaveType::html5, 1, 0, 0, RootCountProblem::none},
    };
    for (const Case& c : cases) {
        RootFrames fixture(5);
        // triggerType holds the direction that input type 2 requires.
        fixture.root.triggerType = c.direction;
        RootCountRules rules{c.type, c.inputType};
        EXPECT_EQ(checkRootCount(fixture.root, c.count, rules), c.expected) << static_cast<int>(c.type) << " " << c.count;
        bool accepted = selectRootFrames(fixture.root, c.count, rules);
        EXPECT_EQ(accepted, c.expected == RootCountProblem::none);
        if (!accepted) {
            EXPECT_EQ(fixture.selected().size(), 5u) << "a refused count changes nothing";
        }
    }
}

}  // namespace
