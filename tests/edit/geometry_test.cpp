/*
 * Tests the geometry edits: PositionMap built from turns and applied to pictures, crop edge hit
 * testing, dragging, fitting and the darkened preview, RotateSession writing every key frame on
 * commit, and rotateToStart reordering a list of key frames. Pictures from positionPicture let a
 * test tell which source pixel landed where.
 */
#include <gtest/gtest.h>

#include "edit/crop_rect.h"
#include "edit/geometry_session.h"
#include "edit/position_map.h"
#include "edit_fixtures.h"

namespace Vortiq {
namespace {

using rotalux::ImageSize;

TEST(PositionMap, TurnSequencesThatCancelGiveTheIdentity) {
    // Each sequence composes to no change; the last two use that both flips, like two quarter
    // turns, make a half turn.
    const std::vector<std::vector<Turn>> identities = {
        {Turn::clockwise, Turn::counterClockwise},
        {Turn::clockwise, Turn::clockwise, Turn::clockwise, Turn::clockwise},
        {Turn::flipHorizontal, Turn::flipHorizontal},
        {Turn::flipVertical, Turn::flipVertical},
        {Turn::halfTurn, Turn::halfTurn},
        {Turn::flipHorizontal, Turn::flipVertical, Turn::halfTurn},
        {Turn::clockwise, Turn::clockwise, Turn::halfTurn},
    };
    for (const auto& sequence : identities) {
        // A fresh map for each sequence, on a non-square size.
        PositionMap map(ImageSize{5, 3});
        for (Turn turn : sequence) map.apply(turn);
        EXPECT_TRUE(map.isIdentity()) << sequence.size() << " turns";
    }
}

TEST(PositionMap, QuarterTurnMovesCornersAndSwapsTheSize) {
    const rotalux::RgbImage picture = test::positionPicture(4, 3);
    PositionMap map(picture.size());
    map.apply(Turn::clockwise);
    rotalux::RgbImage turned;
    ASSERT_TRUE(map.transform(picture, turned));
    EXPECT_EQ(turned.width, 3);
    EXPECT_EQ(turned.height, 4);
    // Clockwise: the top-left corner goes to the top-right, the bottom-left to the top-left.
    EXPECT_EQ(turned.row(0)[2], picture.row(0)[0]);
    EXPECT_EQ(turned.row(0)[0], picture.row(2)[0]);
    // The top-right corner (3, 0) goes to the bottom-right (2, 3) of the 3 x 4 result.
    EXPECT_EQ(turned.row(3)[2], picture.row(0)[3]);
    // A horizontal flip after the clockwise turn makes a transpose: result (x, y) comes from
    // source (y, x).
    map.apply(Turn::flipHorizontal);
    ASSERT_TRUE(map.transform(picture, turned));
    EXPECT_EQ(turned.row(0)[0], picture.row(0)[0]);  // transposed
    EXPECT_EQ(turned.row(3)[1], picture.row(1)[3]);
}

TEST(Crop, EdgeHitTestOrderAndDragLimits) {
    CropRect rect{100, 50, 500, 400};
    // (105, 55) lies 5 from both the left and the top edge; left is tested first.
    EXPECT_EQ(hitCropEdge(rect, 105, 55), CropEdge::left);  // near left and top: left wins
    EXPECT_EQ(hitCropEdge(rect, 300, 56), CropEdge::top);
    EXPECT_EQ(hitCropEdge(rect, 300, 600), CropEdge::none);
    EXPECT_EQ(hitCropEdge(rect, 493, 900), CropEdge::right);  // along the whole line
    const ImageSize picture{640, 480};
    EXPECT_FALSE(dragCropEdge(rect, CropEdge::right, 640, 0, picture));  // never reaches W
    EXPECT_FALSE(dragCropEdge(rect, CropEdge::right, 90, 0, picture));   // never left of x0
    // 639.7 is truncated to 639, not rounded up to the forbidden 640.
    EXPECT_TRUE(dragCropEdge(rect, CropEdge::right, 639.7, 0, picture));
    EXPECT_EQ(rect.x1, 639);
    EXPECT_FALSE(dragCropEdge(rect, CropEdge::top, 0, 400, picture));  // never reaches y1
    // 399.5 truncates to 399, one below y1.
    EXPECT_TRUE(dragCropEdge(rect, CropEdge::top, 0, 399.5, picture));
    EXPECT_EQ(rect.y0, 399);
}

TEST(Crop, PreviewDarkensOnlyOutsideAndRefusesEmptyCrops) {
    rotalux::RgbImage image(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) image.row(y)[x] = {200, 101, 9};
    // Darkening divides each channel by 5 and truncates: 200 to 40, 101 to 20, 9 to 1.
    darkenOutside(image, CropRect{1, 1, 3, 3});
    EXPECT_EQ(image.row(1)[1], (rotalux::Rgb8{200, 101, 9}));
    EXPECT_EQ(image.row(3)[3], (rotalux::Rgb8{200, 101, 9}));  // bounds included
    EXPECT_EQ(image.row(4)[3], (rotalux::Rgb8{40, 20, 1}));
    CropRect fitted;
    std::string error;
    // A box of zero width has no area.
    EXPECT_FALSE(fitCropRect(CropRect::fromBoxes(10, 10, 0, 20), {64, 48}, fitted, &error));
    EXPECT_NE(error.find("no area"), std::string::npos);
    // A box starting at x 100 lies wholly outside the 64-pixel-wide picture.
    EXPECT_FALSE(fitCropRect(CropRect::fromBoxes(100, 10, 5, 5), {64, 48}, fitted, &error));
    EXPECT_NE(error.find("outside"), std::string::npos);
    // The box from -5 with width 20 is clipped to x 0 to 15, and its bottom at 60 is clipped to
    // the height of 48.
    ASSERT_TRUE(fitCropRect(CropRect::fromBoxes(-5, 40, 20, 20), {64, 48}, fitted, nullptr));
    EXPECT_EQ(fitted, (CropRect{0, 40, 15, 48}));
}

TEST(RotateSession, WritesEveryKeyFrameTurnedOnceOnApply) {
    test::EditFolder folder;
    const rotalux::RgbImage picture = test::positionPicture(64, 48);
    folder.add(picture);
    folder.add(picture);
    RotateSession session(folder.list());
    ASSERT_TRUE(session.select(0, nullptr));
    // Only turns the session's map and preview; nothing is written until the commit below.
    session.apply(Turn::clockwise);
    EXPECT_EQ(session.currentSize(), (ImageSize{48, 64}));
    EXPECT_EQ(session.preview().width, 48);
    // The qualified name is needed because apply(Turn) in the derived class hides the base class's
    // apply.
    ASSERT_TRUE(session.EditSession::apply(nullptr));
    for (KeyFrame* keyFrame : folder.list()) {
        // After the commit each key frame reads from its edited picture and has no pending edit.
        EXPECT_EQ(keyFrame->currentPicturePath(), keyFrame->editedPath);
        const rotalux::RgbImage written = test::readBack(keyFrame->editedPath);
        EXPECT_EQ(written.width, 48);
        EXPECT_EQ(written.height, 64);
        EXPECT_FALSE(keyFrame->editPending);
    }
}

TEST(StartPosition, ChosenKeyFrameComesFirst) {
    std::vector<KeyFrame*> list;
    std::vector<std::unique_ptr<KeyFrame>> owned;
    for (int i = 0; i < 10; ++i) {
        owned.push_back(std::make_unique<KeyFrame>("p" + std::to_string(i), nullptr, i, KeyFrameFolders{}));
        list.push_back(owned.back().get());
    }
    // Starting at 3 gives 3 to 9, then 0 to 2, so position 6 holds 9 and position 7 holds 0.
    rotateToStart(list, 3);
    EXPECT_EQ(list.front()->number(), 3);
    EXPECT_EQ(list[6]->number(), 9);
    EXPECT_EQ(list[7]->number(), 0);
    EXPECT_EQ(list.back()->number(), 2);

    // Frames marked as beyond one turn stay at the end, out of the turn that is rotated.
    std::vector<KeyFrame*> turn;
    for (auto& keyFrame : owned) turn.push_back(keyFrame.get());
    owned[8]->deleted = owned[9]->deleted = true;
    // Only frames 0 to 7 rotate: 6, 7, 0, ..., 5 come first, and the deleted 8 and 9 stay last.
    rotateToStart(turn, 6);
    EXPECT_EQ(turn.front()->number(), 6);
    EXPECT_EQ(turn[1]->number(), 7);
    EXPECT_EQ(turn[2]->number(), 0);
    EXPECT_EQ(turn[7]->number(), 5);
    EXPECT_TRUE(turn[8]->deleted && turn[9]->deleted);
}

}  // namespace
}  // namespace Vortiq
