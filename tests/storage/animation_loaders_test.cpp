// Importing pictures and saved Pictures outputs, and how the caller judges an import.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "capture/key_frame.h"
#include "storage/animation_serializer.h"
#include "storage/picture_pathes_animation_loader.h"
#include "storage/test_animation.h"
#include "storage/xml_animation_loader.h"

namespace {

using namespace Vortiq;
using rotalux::test::BranchedAnimation;
using rotalux::test::StorageFixture;

// The loader keeps the paths in the order given, not sorted (b before a), and makes each one a
// selected frame of a single root sequence with trigger 0 and no parent. The animation's own
// keyFrames list holds the same objects in the same order.
TEST(PicturePathesAnimationLoader, MakesOneSelectedRootFramePerPictureInOrder) {
    StorageFixture fixture;
    const std::vector<std::string> paths = {"/pics/b.jpg", "/pics/a.png", "/pics/c.jpg"};
    PicturePathesAnimationLoader loader(fixture.animation, paths);
    EXPECT_TRUE(loader.load());

    ASSERT_EQ(fixture.animation.sequences().size(), 1u);
    const Sequence& root = *fixture.animation.root();
    EXPECT_EQ(root.name, "主动画");
    EXPECT_EQ(root.triggerType, 0);
    EXPECT_EQ(root.parentKeyFrame, nullptr);
    ASSERT_EQ(root.keyFrames.size(), 3u);
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(root.keyFrames[i]->picturePath, paths[i]);
        EXPECT_TRUE(root.keyFrames[i]->selected);
        EXPECT_EQ(root.keyFrames[i]->sequence, &root);
        EXPECT_EQ(fixture.animation.keyFrames()[i].get(), root.keyFrames[i]);
    }
    EXPECT_TRUE(fixture.animation.snapshots().empty());
    EXPECT_TRUE(importAccepted(fixture.animation));
}

// importAccepted is true from two root key frames; one frame, zero frames and an animation never
// loaded are refused. The same path repeated still counts as two frames.
TEST(ImportAccepted, NeedsARootWithTwoKeyFrames) {
    for (size_t count : {0u, 1u, 2u}) {
        StorageFixture fixture;
        std::vector<std::string> paths(count, "/pics/x.jpg");
        PicturePathesAnimationLoader(fixture.animation, paths).load();
        EXPECT_EQ(importAccepted(fixture.animation), count >= 2) << count;
    }
    StorageFixture empty;
    EXPECT_FALSE(importAccepted(empty.animation));
}

// The data file is renamed, so the loader must use the chosen name rather than animationData.xml,
// in a folder whose name contains a space. The two snapshots stay out of the root's two frames.
TEST(XmlAnimationLoader, ReadsTheChosenFileWithSnapshotsApartFromTheRoot) {
    BranchedAnimation saved;
    saved.addSnapshot();
    const std::string folder = saved.root.file("saved set");
    std::filesystem::create_directories(folder);
    AnimationSerializer writer(saved.settings, "Pictures");
    ASSERT_TRUE(writer.writeAnimationData(AnimationSerializer::collectExportFrames(saved.animation),
                                          saved.animation.sequences(), folder));
    std::filesystem::rename(rotalux::joinPath(folder, "animationData.xml"), rotalux::joinPath(folder, "mine.xml"));

    StorageFixture fixture;
    std::string chosenFolder = folder, chosenName = "mine.xml";
    XmlAnimationLoader loader(fixture.settings, fixture.animation, chosenFolder, chosenName);
    ASSERT_TRUE(loader.load());
    EXPECT_EQ(fixture.animation.snapshots().size(), 2u);
    EXPECT_EQ(fixture.animation.root()->keyFrames.size(), 2u);
    EXPECT_EQ(fixture.animation.sequences().size(), 2u);
    EXPECT_TRUE(importAccepted(fixture.animation));
}

// A cut-off file makes load return false, and the animation left behind is not an acceptable
// import.
TEST(XmlAnimationLoader, AnUnreadableFileIsARefusedImport) {
    StorageFixture fixture;
    rotalux::test::writeTextFile(fixture.root.file("set/animationData.xml"), "<animation><keyFrames>");
    std::string folder = fixture.root.file("set"), name = "animationData.xml";
    XmlAnimationLoader loader(fixture.settings, fixture.animation, folder, name);
    EXPECT_FALSE(loader.load());
    EXPECT_FALSE(importAccepted(fixture.animation));
}

// A saved set whose branch pictures are partly or wholly gone from the disk: those pictures are
// left out (a branch without any goes), the rest of the animation opens, and the message names
// each missing file with its branch.
TEST(LeaveOutMissingBranchPictures, TheRestOpensAndTheMessageNamesWhatIsMissing) {
    struct Case {
        const char* name;
        std::vector<size_t> removed;  // positions in the branch
        size_t branchesLeft;
        size_t branchPicturesLeft;
    };
    for (const Case& c : {Case{"none missing", {}, 1, 2}, Case{"one missing", {0}, 1, 1},
                          Case{"all missing", {0, 1}, 0, 0}}) {
        SCOPED_TRACE(c.name);
        BranchedAnimation saved("lid opens");
        const std::string folder = saved.root.file("set");
        // Every exported frame gets a picture file at its position, matching the pictures/<i>.jpg
        // names the reader assigns, so only the files removed below are missing.
        std::filesystem::create_directories(folder + "/pictures");
        AnimationSerializer writer(saved.settings, "Pictures");
        const std::vector<KeyFrame*> list = AnimationSerializer::collectExportFrames(saved.animation);
        ASSERT_TRUE(writer.writeAnimationData(list, saved.animation.sequences(), folder));
        for (size_t i = 0; i < list.size(); ++i)
            rotalux::test::writeTextFile(folder + "/pictures/" + std::to_string(i) + ".jpg", "picture");

        StorageFixture fixture;
        std::string chosenFolder = folder, chosenName = "animationData.xml";
        ASSERT_TRUE(XmlAnimationLoader(fixture.settings, fixture.animation, chosenFolder, chosenName).load());
        Animation& loaded = fixture.animation;
        ASSERT_EQ(loaded.sequences().size(), 2u);
        Sequence* branch = loaded.sequences()[1].get();
        KeyFrame* parent = branch->parentKeyFrame;
        std::vector<std::string> removedPaths;
        // Files are removed after loading, using the paths the reader assigned, so the load sees a
        // complete set and only leaveOutMissingBranchPictures notices the gaps.
        for (size_t position : c.removed) {
            removedPaths.push_back(branch->keyFrames[position]->picturePath);
            std::filesystem::remove(removedPaths.back());
        }
        // Recorded so the root can be shown untouched after branch pictures are dropped.
        const size_t rootFrames = loaded.root()->keyFrames.size();

        // Gives one entry per missing picture in branch order, each carrying the branch name. The
        // message is empty exactly when nothing is missing, and it lists each entry as the name, a
        // full-width colon and the path.
        const std::vector<MissingBranchPicture> missing = leaveOutMissingBranchPictures(loaded);
        ASSERT_EQ(missing.size(), removedPaths.size());
        const std::string message = missingBranchPicturesMessage(missing);
        EXPECT_EQ(message.empty(), removedPaths.empty());
        for (size_t i = 0; i < missing.size(); ++i) {
            EXPECT_EQ(missing[i].path, removedPaths[i]);
            EXPECT_EQ(missing[i].branch, "lid opens");
            EXPECT_NE(message.find("lid opens：" + removedPaths[i]), std::string::npos) << message;
        }
        // When both pictures are gone, the branch is removed from the sequences and from its
        // parent's subSequences, and the animation's key frame list shrinks by the pictures
        // dropped.
        EXPECT_EQ(loaded.sequences().size(), 1 + c.branchesLeft);
        EXPECT_EQ(loaded.root()->keyFrames.size(), rootFrames);
        EXPECT_EQ(parent->subSequences.size(), c.branchesLeft);
        if (c.branchesLeft == 1) {
            EXPECT_EQ(loaded.sequences()[1]->keyFrames.size(), c.branchPicturesLeft);
        }
        EXPECT_EQ(loaded.keyFrames().size(), rootFrames + c.branchPicturesLeft);
        // The root keeps its frames, so the import stays acceptable whatever was dropped.
        EXPECT_TRUE(importAccepted(loaded));
    }
}

}  // namespace
