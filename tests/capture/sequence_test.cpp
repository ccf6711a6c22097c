/*
 * Checks the key-frame model: an Animation built from the settings' working folders creates a root
 * sequence, hangs branches on key frames, and names, loads, greys and thumbnails each key frame.
 * The helpers rootWith and branchOn capture copies of one shared 8 x 6 frame into a sequence, so a
 * sequence must exist before key frames are added to it. The later tests tear the tree down by
 * clearing, deleting and sweeping. They check that no list keeps a pointer to a destroyed key
 * frame or sequence, even when the tree has a cycle.
 */
#include "capture/sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/key_frame_source.h"
#include "codecs/picture_codecs.h"
#include "core/settings.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

namespace fs = std::filesystem;
using rotalux::Rgb8;
using rotalux::test::makeImage;
using rotalux::test::writeTextFile;

// Members are built in declaration order: the temporary data root first, then the settings
// reference and the animation whose folders are taken from those settings.
class SequenceTest : public ::testing::Test {
protected:
    rotalux::test::TempDataRoot root;
    rotalux::Settings& settings = rotalux::Settings::instance();
    Animation animation{KeyFrameFolders::from(settings)};
    // Every captured key frame copies this plain 8 x 6 picture of colour {10, 20, 30}; tests may
    // change pixels before capturing.
    RgbImage frame = makeImage(8, 6, {10, 20, 30});

    // Root sequence with n captured key frames.
    Sequence& rootWith(int n) {
        Sequence& rootSequence = animation.createRootSequence();
        // makeKeyFrame only builds the key frame with its sequence pointer; addKeyFrame then
        // enters it into the model, and the file names follow the animation's running number.
        for (int i = 0; i < n; ++i) animation.addKeyFrame(animation.makeKeyFrame(frame, &rootSequence));
        return rootSequence;
    }
    Sequence& branchOn(KeyFrame& parent, int n) {
        // createBranch links the new sequence to parent, so the parent must already be in the
        // model.
        Sequence& branch = animation.createBranch(parent);
        for (int i = 0; i < n; ++i) animation.addKeyFrame(animation.makeKeyFrame(frame, &branch));
        return branch;
    }
};

// Ten key frames at positions 0 and 9 show the zero-padded six-digit number. The picture path is
// in the source folder, while the edited, temporary and output files share the destination folder.
TEST_F(SequenceTest, KeyFramesAreNumberedFromZeroAndNameTheirFourWorkingFiles) {
    Sequence& rootSequence = rootWith(10);
    // This run's own folders under the shared working folders.
    const std::string src = animation.folders().source;
    const std::string dest = animation.folders().destination;
    // Each animation has its own folder one level below the configured edit folders, so runs never
    // share file names.
    EXPECT_EQ(fs::path(src).parent_path(), fs::path(settings.editSourceFolder()));
    EXPECT_EQ(fs::path(dest).parent_path(), fs::path(settings.editDestinationFolder()));
    struct Case {
        int position;
        const char* name;
    };
    for (Case c : {Case{0, "keyframe_000000.JPG"}, Case{9, "keyframe_000009.JPG"}}) {
        const KeyFrame& k = *rootSequence.keyFrames[c.position];
        EXPECT_EQ(k.picturePath, src + "/" + c.name);
        EXPECT_EQ(k.editedPath, dest + "/edit_final_" + c.name);
        EXPECT_EQ(k.editTempPath, dest + "/edit_temp_" + c.name);
        EXPECT_EQ(k.outputPath, dest + "/" + c.name);
    }
    // reset restarts the numbering, so the next root's first key frame is 000000 again.
    animation.reset();
    Sequence& again = rootWith(1);
    EXPECT_EQ(fs::path(again.keyFrames[0]->picturePath).filename(), "keyframe_000000.JPG");
}

TEST_F(SequenceTest, CapturedKeyFrameOwnsADeepCopyOfTheFrame) {
    Sequence& rootSequence = rootWith(1);
    const KeyFrame& k = *rootSequence.keyFrames[0];
    // Changing the source frame after capture must not reach the key frame; a share count of 1
    // shows the pixel buffer has no other owner.
    frame.at(0, 0) = {255, 255, 255};
    EXPECT_EQ(k.picture.at(0, 0), (Rgb8{10, 20, 30}));
    EXPECT_EQ(k.picture.shareCount(), 1);
    EXPECT_TRUE(k.pixelsLoaded && k.inMemory);
    EXPECT_EQ(k.width, 8);
    EXPECT_EQ(k.height, 6);
    EXPECT_EQ(k.sequence, &rootSequence);
    // A new root gets a fixed name and the turntable kind; branches default to a different kind.
    EXPECT_EQ(animation.root()->name, "主动画");
    EXPECT_EQ(animation.root()->kind, Sequence::kTurntable);
}

TEST_F(SequenceTest, CurrentPictureIsTheEditedOneOnlyWhileItExists) {
    // A file at exactly the edited path that key frame 0 will get stands in for an edit left by an
    // earlier run.
    const std::string leftover = animation.folders().destination + "/edit_final_keyframe_000000.JPG";
    ASSERT_TRUE(writeTextFile(leftover, "earlier run"));
    Sequence& rootSequence = rootWith(1);
    KeyFrame& k = *rootSequence.keyFrames[0];
    EXPECT_FALSE(fs::exists(leftover)) << "a new key frame must not inherit an old edit";
    // currentPicturePath checks the disk: it gives picturePath until a file exists at editedPath,
    // then the edited one.
    EXPECT_EQ(k.currentPicturePath(), k.picturePath);
    ASSERT_TRUE(writeTextFile(k.editedPath, "edited"));
    EXPECT_EQ(k.currentPicturePath(), k.editedPath);
}

TEST_F(SequenceTest, PixelsOfAPictureFileAreLoadedOnDemand) {
    const std::string path = root.file("picture.png");
    RgbImage stored = makeImage(5, 4, {1, 2, 3});
    // The bottom-right pixel differs from the rest, so a flipped or transposed load would fail the
    // last check.
    stored.at(4, 3) = {200, 100, 50};
    ASSERT_TRUE(rotalux::codecs::savePng(stored, path));
    // A key frame made from a path with no sequence only records the path; its width stays 0 until
    // loadPixels reads the file.
    auto k = animation.makeKeyFrame(path, nullptr);
    EXPECT_EQ(k->picturePath, path);
    EXPECT_FALSE(k->pixelsLoaded);
    EXPECT_EQ(k->width, 0);
    ASSERT_TRUE(k->loadPixels());
    EXPECT_TRUE(k->pixelsLoaded);
    EXPECT_EQ(k->width, 5);
    EXPECT_EQ(k->height, 4);
    EXPECT_EQ(k->picture.at(4, 3), (Rgb8{200, 100, 50}));
}

TEST_F(SequenceTest, MissingPictureFileLeavesTheKeyFrameWithoutPixels) {
    // With no file, loadPixels fails and greyCopy and thumbnail return null instead of working on
    // an empty picture.
    auto k = animation.makeKeyFrame(root.file("missing.jpg"), nullptr);
    EXPECT_FALSE(k->loadPixels());
    EXPECT_FALSE(k->pixelsLoaded);
    EXPECT_EQ(k->greyCopy(), nullptr);
    EXPECT_EQ(k->thumbnail(4, 3), nullptr);
}

TEST_F(SequenceTest, GreyCopyUsesTheFrameImageGreyWeights) {
    // A pure red pixel gives a grey value unlike the background, so a wrong channel weighting
    // shows up.
    frame.at(3, 2) = {255, 0, 0};
    Sequence& rootSequence = rootWith(1);
    const ByteImage* grey = rootSequence.keyFrames[0]->greyCopy();
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->at(3, 2), rotalux::greyOf({255, 0, 0}));
    EXPECT_EQ(grey->at(0, 0), rotalux::greyOf({10, 20, 30}));
    // A second call returns the same pointer: the grey copy is made once and cached.
    EXPECT_EQ(rootSequence.keyFrames[0]->greyCopy(), grey);
}

// Naive form of the thumbnail rule, pixel by pixel.
Rgb8 expectedThumbnailPixel(const RgbImage& picture, int tw, int th, int x, int y) {
    // The source step is picture size over thumbnail size; for 8 wide to 3 wide it is 2.667, so x
    // = 2 starts at column 5.
    const int m = static_cast<int>(x * (static_cast<double>(picture.width) / tw));
    const int k = static_cast<int>(y * (static_cast<double>(picture.height) / th));
    int sum[3] = {0, 0, 0}, used = 0;
    // Averages the up-to-2 x 2 block at (m, k), dropping neighbours past the last column or row;
    // used counts the pixels summed, so at the 8 x 6 corner only one pixel is averaged.
    for (int yy = k; yy <= k + 1 && yy < picture.height; ++yy)
        for (int xx = m; xx <= m + 1 && xx < picture.width; ++xx) {
            const Rgb8 p = picture.at(xx, yy);
            sum[0] += p.red;
            sum[1] += p.green;
            sum[2] += p.blue;
            ++used;
        }
    // Integer division truncates each channel average.
    return {static_cast<uint8_t>(sum[0] / used), static_cast<uint8_t>(sum[1] / used),
            static_cast<uint8_t>(sum[2] / used)};
}

TEST_F(SequenceTest, ThumbnailAveragesNeighboursAndIsCachedPerSize) {
    // Noise makes neighbouring pixels differ, so averaging gives values unlike a plain copy.
    rotalux::test::addNoise(frame, 7, 100);
    Sequence& rootSequence = rootWith(1);
    KeyFrame& k = *rootSequence.keyFrames[0];
    struct Size {
        int w, h;
    };
    // 8 x 6 to 3 x 4 uses fractional steps; 8 x 6 itself reaches the last column and row,
    // where the neighbours fall outside the picture.
    for (Size s : {Size{3, 4}, Size{8, 6}, Size{1, 1}}) {
        const RgbImage* thumb = k.thumbnail(s.w, s.h);
        ASSERT_NE(thumb, nullptr);
        ASSERT_EQ(thumb->size(), (rotalux::ImageSize{s.w, s.h}));
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                ASSERT_EQ(thumb->at(x, y), expectedThumbnailPixel(k.picture, s.w, s.h, x, y)) << x << "," << y;
        // Asking again for the same size returns the cached thumbnail, and thumbnailWidth and
        // thumbnailHeight record which size is cached.
        EXPECT_EQ(k.thumbnail(s.w, s.h), thumb);
        EXPECT_EQ(k.thumbnailWidth, s.w);
        EXPECT_EQ(k.thumbnailHeight, s.h);
    }
}

TEST_F(SequenceTest, BranchHangsOnItsParentKeyFrame) {
    Sequence& rootSequence = rootWith(3);
    KeyFrame& third = *rootSequence.keyFrames[2];
    Sequence& branch = branchOn(third, 2);
    // The link is kept both ways: the branch points to its parent key frame and the parent lists
    // the branch.
    EXPECT_EQ(branch.parentKeyFrame, &third);
    ASSERT_EQ(third.subSequences.size(), 1u);
    EXPECT_EQ(third.subSequences[0], &branch);
    // Branches default to the by-hand kind with trigger type 0.
    EXPECT_EQ(branch.kind, Sequence::kByHand);
    EXPECT_EQ(branch.triggerType, 0);
}

TEST_F(SequenceTest, ClearingTheRootDestroysItsKeyFramesAndBranchesButKeepsIt) {
    Sequence& rootSequence = rootWith(4);
    Sequence& branch = branchOn(*rootSequence.keyFrames[1], 2);
    branchOn(*branch.keyFrames[0], 1);  // a branch of a branch, from a hand-edited data file
    animation.addSnapshot(animation.makeKeyFrame(root.file("snap.jpg"), nullptr));

    // Clearing must also reach the branch's own branch, two levels below the root.
    animation.clearSequence(rootSequence);

    ASSERT_EQ(animation.sequences().size(), 1u);
    EXPECT_EQ(animation.root(), &rootSequence);
    // The root remains the animation's root, unmarked and empty, while all key frames leave the
    // model's list.
    EXPECT_FALSE(rootSequence.deleted);
    EXPECT_TRUE(rootSequence.keyFrames.empty());
    EXPECT_TRUE(animation.keyFrames().empty());
    EXPECT_EQ(animation.snapshots().size(), 1u) << "snapshots are not part of any sequence";
}

TEST_F(SequenceTest, DeletingABranchDetachesItFromItsParent) {
    Sequence& rootSequence = rootWith(3);
    KeyFrame& parent = *rootSequence.keyFrames[0];
    Sequence& kept = branchOn(parent, 1);
    Sequence& doomed = branchOn(parent, 2);

    // Only the deleted branch and its two key frames go; 3 root key frames plus 1 in the kept
    // branch leave 4.
    animation.deleteSequence(doomed);

    EXPECT_EQ(animation.sequences().size(), 2u);
    ASSERT_EQ(parent.subSequences.size(), 1u);
    EXPECT_EQ(parent.subSequences[0], &kept);
    EXPECT_EQ(animation.keyFrames().size(), 4u);
    EXPECT_EQ(rootSequence.keyFrames.size(), 3u);
}

// Key frames marked on their own (beyond the measured turn, after the chosen last frame)
// must also leave their sequence's list when destroyed, and take their branches along.
TEST_F(SequenceTest, SweepingKeyFramesMarkedOneByOneLeavesNoDanglingPointers) {
    Sequence& rootSequence = rootWith(5);
    KeyFrame* first = rootSequence.keyFrames[0];
    KeyFrame* second = rootSequence.keyFrames[1];
    KeyFrame* third = rootSequence.keyFrames[2];
    branchOn(*rootSequence.keyFrames[4], 2);
    // Key frames are marked directly through the deleted flag, not through a delete call;
    // outputKeyFrames already leaves them out, 5 - 2 = 3.
    rootSequence.keyFrames[3]->deleted = true;
    rootSequence.keyFrames[4]->deleted = true;
    EXPECT_EQ(rootSequence.outputKeyFrames().size(), 3u);

    animation.sweep();

    // The sweep keeps the survivors in their original order.
    EXPECT_EQ(rootSequence.keyFrames, (std::vector<KeyFrame*>{first, second, third}));
    EXPECT_EQ(animation.keyFrames().size(), 3u);
    EXPECT_EQ(animation.sequences().size(), 1u) << "the branch on a destroyed key frame goes too";
}

TEST_F(SequenceTest, MarkingAMalformedTreeTerminates) {
    Sequence& rootSequence = rootWith(1);
    Sequence& branch = branchOn(*rootSequence.keyFrames[0], 1);
    // A damaged data file could make a branch hang on its own key frame.
    branch.keyFrames[0]->subSequences.push_back(&branch);
    // Deleting must stop at the cycle and still remove the branch from its real parent's list.
    animation.deleteSequence(branch);
    EXPECT_EQ(animation.sequences().size(), 1u);
    EXPECT_TRUE(rootSequence.keyFrames[0]->subSequences.empty());
}

TEST_F(SequenceTest, ArrayKeyFrameSourceViewsTheLiveList) {
    Sequence& rootSequence = rootWith(2);
    // The source holds a view of the live vector, so clearing the sequence empties it too.
    ArrayKeyFrameSource source(rootSequence.keyFrames);
    EXPECT_EQ(source.size(), 2u);
    EXPECT_EQ(source.at(1), rootSequence.keyFrames[1]);
    // An index past the end gives null instead of failing.
    EXPECT_EQ(source.at(2), nullptr);
    animation.clearSequence(rootSequence);
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.at(0), nullptr);
}

}  // namespace
}  // namespace Vortiq
