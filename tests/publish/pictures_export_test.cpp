// The Pictures output end to end: the folder layout, and that it imports again.

#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "publish/pictures_export.h"
#include "publish/save_dispatch.h"
#include "storage/test_animation.h"
#include "storage/xml_animation_loader.h"
#include "support/synthetic_frames.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;

// Gives each of the six frames (three root, two branch, one snapshot) its own 640 x 480 JPEG,
// whose first colour channel is 30 times the frame's index, and asks for 320 x 240 output
// pictures.
struct PicturedAnimation : rotalux::test::BranchedAnimation {
    PicturedAnimation() {
        std::vector<KeyFrame*> all = {rootFrames[0], rootFrames[1], rootFrames[2], branchFrames[0],
                                      branchFrames[1], snapshot};
        for (size_t i = 0; i < all.size(); ++i) {
            all[i]->picturePath = root.file("captured/" + std::to_string(i) + ".jpg");
            // Called on every pass; create_directories reports no error when the folder already
            // exists, so only the first call creates it.
            fs::create_directories(root.file("captured"));
            auto colour = rotalux::Rgb8{static_cast<uint8_t>(30 * i), 80, 160};
            EXPECT_TRUE(rotalux::codecs::saveJpeg(rotalux::test::makeImage(640, 480, colour), all[i]->picturePath));
        }
        settings.setInt("Pictures", "ImageWidth", 320);
        settings.setInt("Pictures", "ImageHeight", 240);
    }
};

// Expects the pictures 0 to 4 at 320 x 240 and a data file that a fresh fixture can load back,
// with two root key frames and one snapshot.
TEST(PicturesExport, WritesNumberedPicturesAndTheDataFileThatImportsAgain) {
    PicturedAnimation fixture;
    // Only the parent folder is created, so the export itself must make the last level
    // "20131207_1".
    const std::string out = fixture.root.file("Output/Pictures/20131207_1");
    fs::create_directories(fixture.root.file("Output/Pictures"));
    std::string error;
    ASSERT_TRUE(exportPictures(fixture.settings, fixture.animation, out, &error)) << error;

    for (int i = 0; i < 5; ++i) {
        rotalux::RgbImage picture;
        ASSERT_TRUE(rotalux::codecs::loadPicture(rotalux::joinPath(out, "pictures/" + std::to_string(i) + ".jpg"),
                                                 picture).ok());
        EXPECT_EQ(picture.size(), (rotalux::ImageSize{320, 240}));
    }
    // A missing 5.jpg shows that five pictures were written, not one for each of the six captured
    // frames.
    EXPECT_FALSE(fs::exists(rotalux::joinPath(out, "pictures/5.jpg")));
    ASSERT_TRUE(fs::exists(rotalux::joinPath(out, "animationData.xml")));

    rotalux::test::StorageFixture target;
    std::string folder = out, name = "animationData.xml";
    ASSERT_TRUE(XmlAnimationLoader(target.settings, target.animation, folder, name).load());
    EXPECT_EQ(target.animation.root()->keyFrames.size(), 2u);
    EXPECT_EQ(target.animation.snapshots().size(), 1u);
    EXPECT_EQ(target.animation.sequences()[1]->zone, (Zone{50, 50, 150, 100}));  // scaled to 320 x 240
}

// Two folder levels under the root do not exist, and the error text is expected to name them.
TEST(PicturesExport, FailsWhenTheParentFolderIsMissing) {
    PicturedAnimation fixture;
    std::string error;
    EXPECT_FALSE(exportPictures(fixture.settings, fixture.animation, fixture.root.file("a/b/c"), &error));
    EXPECT_NE(error.find("a/b"), std::string::npos);
}

// Each slot records its name. Flash goes to "single" when the single flag is true and to "folder"
// when it is false. An empty OutputExports makes runExport fail.
TEST(RunExport, ChoosesTheExportByTypeAndFailsWithoutOne) {
    rotalux::test::StorageFixture fixture;
    std::vector<std::string> called;
    auto record = [&](const char* name) {
        // name is captured by value because it is record's parameter and is gone once record
        // returns; called is captured by reference because it outlives every export.
        return [&called, name](const SaveRequest&, Animation&) {
            called.push_back(name);
            return true;
        };
    };
    OutputExports exports{record("folder"), record("single"), record("html5"), record("gif"), record("pictures")};
    for (auto [type, single] : {std::pair{SaveType::flash, true}, {SaveType::flash, false}, {SaveType::html5, true},
                                {SaveType::gif, false}, {SaveType::pictures, false}})
        EXPECT_TRUE(runExport({"", type, single}, fixture.animation, exports));
    EXPECT_EQ(called, (std::vector<std::string>{"single", "folder", "html5", "gif", "pictures"}));
    EXPECT_FALSE(runExport({"", SaveType::gif, false}, fixture.animation, OutputExports{}));
}

}  // namespace
