// Importing pictures and saved Pictures outputs, and how the caller judges an import.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "storage/animation_serializer.h"
#include "storage/picture_pathes_animation_loader.h"
#include "storage/test_animation.h"
#include "storage/xml_animation_loader.h"

namespace {

using namespace Vortiq;
using rotalux::test::BranchedAnimation;
using rotalux::test::StorageFixture;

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

TEST(XmlAnimationLoader, AnUnreadableFileIsARefusedImport) {
    StorageFixture fixture;
    rotalux::test::writeTextFile(fixture.root.file("set/animationData.xml"), "<animation><keyFrames>");
    std::string folder = fixture.root.file("set"), name = "animationData.xml";
    XmlAnimationLoader loader(fixture.settings, fixture.animation, folder, name);
    EXPECT_FALSE(loader.load());
    EXPECT_FALSE(importAccepted(fixture.animation));
}

}  // namespace
