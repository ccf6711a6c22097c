// The export frame list and the output pictures: which key frames, in which order, at
// which exact size, from which picture.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "storage/animation_serializer.h"
#include "storage/test_animation.h"
#include "support/synthetic_frames.h"

namespace {

using namespace Vortiq;
using rotalux::Rgb8;
using rotalux::RgbImage;
using rotalux::test::BranchedAnimation;
using rotalux::test::makeImage;
using rotalux::test::StorageFixture;
namespace codecs = rotalux::codecs;
namespace fs = std::filesystem;

// Creates the parent folder first, because callers pass paths in subfolders such as "in/" that do
// not yet exist; returns the path so the call can feed addKeyFrame directly.
std::string savePicture(const std::string& path, int32_t width, int32_t height, Rgb8 colour) {
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(codecs::saveJpeg(makeImage(width, height, colour), path, 95));
    return path;
}

// A failed load is recorded but does not stop the test; the caller then gets an empty image, and
// the path appears in the failure message.
RgbImage load(const std::string& path) {
    RgbImage image;
    EXPECT_TRUE(codecs::loadPicture(path, image).ok()) << path;
    return image;
}

// Compares each channel separately to absorb JPEG rounding: with the default 6, {40,100,200}
// against {44,97,203} passes, but {40,100,207} fails.
bool near(Rgb8 a, Rgb8 b, int tolerance = 6) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

TEST(ExportFrames, ListsSelectedAndBranchPointRootFramesWithTheirBranchesThenSnapshots) {
    BranchedAnimation fixture;
    auto list = AnimationSerializer::collectExportFrames(fixture.animation);
    // Fixes the order: both root frames, then the branch's two frames, then the snapshot last.
    std::vector<KeyFrame*> expected = {fixture.rootFrames[0], fixture.rootFrames[1], fixture.branchFrames[0],
                                       fixture.branchFrames[1], fixture.snapshot};
    EXPECT_EQ(list, expected);
}

TEST(ExportFrames, LeavesOutDeletedKeyFramesAndBranches) {
    BranchedAnimation fixture;
    fixture.rootFrames[0]->deleted = true;
    fixture.branchFrames[1]->deleted = true;
    auto list = AnimationSerializer::collectExportFrames(fixture.animation);
    // rootFrames[1] stays because its branch still holds the live branchFrames[0].
    std::vector<KeyFrame*> expected = {fixture.rootFrames[1], fixture.branchFrames[0], fixture.snapshot};
    EXPECT_EQ(list, expected);

    fixture.branch->deleted = true;  // an unselected root frame whose only branch is deleted is no branch point
    // Deleting the branch also drops branchFrames[0] with it, so only the snapshot remains.
    expected = {fixture.snapshot};
    EXPECT_EQ(AnimationSerializer::collectExportFrames(fixture.animation), expected);
}

TEST(ExportFrames, IsEmptyWithoutSequencesAndSnapshots) {
    StorageFixture fixture;
    // A fresh fixture with no sequences and no snapshots must give an empty list.
    EXPECT_TRUE(AnimationSerializer::collectExportFrames(fixture.animation).empty());
}

TEST(WritePictures, WritesEveryEntryNumberedAtTheExactSize) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    // Four aspect ratios, all written at 480x360, so every output is stretched differently.
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{640, 480}, {1920, 1080}, {300, 200}, {480, 480}};
    std::vector<KeyFrame*> list;
    for (size_t i = 0; i < sizes.size(); ++i) {
        auto path = savePicture(fixture.root.file("in/p" + std::to_string(i) + ".jpg"), sizes[i].first,
                                sizes[i].second, Rgb8{static_cast<uint8_t>(40 * i), 100, 200});
        list.push_back(&fixture.addKeyFrame(root, path, true));
    }
    const std::string out = fixture.root.file("out");
    fs::create_directories(out);
    std::string error;
    ASSERT_TRUE(AnimationSerializer::writePictures(list, out, 480, 360, 90, &error)) << error;
    for (size_t i = 0; i < list.size(); ++i) {
        // Outputs are named by list index: 0.jpg for the first entry, up to 3.jpg.
        RgbImage picture = load(rotalux::joinPath(out, std::to_string(i) + ".jpg"));
        EXPECT_EQ(picture.size(), (rotalux::ImageSize{480, 360})) << i;
        EXPECT_TRUE(near(picture.at(240, 180), Rgb8{static_cast<uint8_t>(40 * i), 100, 200})) << i;
    }
    // No 4.jpg exists, so exactly one file is written per entry.
    EXPECT_FALSE(fs::exists(rotalux::joinPath(out, std::to_string(list.size()) + ".jpg")));
}

TEST(WritePictures, SqueezesInsteadOfCropping) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    RgbImage halves = makeImage(640, 480, Rgb8{255, 0, 0});
    // The right half, from x 320, is blue; the left is red.
    rotalux::test::fillRect(halves, {320, 0}, {320, 480}, Rgb8{0, 0, 255});
    const std::string source = fixture.root.file("halves.png");
    ASSERT_TRUE(codecs::savePng(halves, source));
    std::vector<KeyFrame*> list = {&fixture.addKeyFrame(root, source, true)};
    // The error pointer is left out here, so it is optional.
    ASSERT_TRUE(AnimationSerializer::writePictures(list, fixture.root.path(), 480, 480, 95));
    RgbImage squeezed = load(fixture.root.file("0.jpg"));
    ASSERT_EQ(squeezed.size(), (rotalux::ImageSize{480, 480}));
    // Scaling 640 to 480 multiplies x by 0.75, which moves the colour edge at 320 to 240; 230 and
    // 250 sit on either side, and the tolerance of 12 allows for the edge blur.
    EXPECT_TRUE(near(squeezed.at(230, 240), Rgb8{255, 0, 0}, 12));  // the boundary is at 240, not 320
    EXPECT_TRUE(near(squeezed.at(250, 240), Rgb8{0, 0, 255}, 12));
    EXPECT_TRUE(near(squeezed.at(2, 2), Rgb8{255, 0, 0}, 12));
    EXPECT_TRUE(near(squeezed.at(477, 477), Rgb8{0, 0, 255}, 12));
}

TEST(WritePictures, ReadsTheEditedPictureWhileItExists) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    auto captured = savePicture(fixture.root.file("in/captured.jpg"), 320, 240, Rgb8{0, 200, 0});
    KeyFrame& keyFrame = fixture.addKeyFrame(root, captured, true);
    // The edited copy is purple and the captured one green, so the output colour shows which of
    // the two was read.
    savePicture(keyFrame.editedPath, 320, 240, Rgb8{200, 0, 200});
    std::vector<KeyFrame*> list = {&keyFrame};
    const std::string out = fixture.root.path();

    ASSERT_TRUE(AnimationSerializer::writePictures(list, out, 160, 120, 90));
    EXPECT_TRUE(near(load(fixture.root.file("0.jpg")).at(80, 60), Rgb8{200, 0, 200}));

    // With the edited file gone, the same call must fall back to the captured picture and
    // overwrite 0.jpg.
    fs::remove(keyFrame.editedPath);
    ASSERT_TRUE(AnimationSerializer::writePictures(list, out, 160, 120, 90));
    EXPECT_TRUE(near(load(fixture.root.file("0.jpg")).at(80, 60), Rgb8{0, 200, 0}));
}

TEST(WritePictures, WithoutFolderOverwritesEachKeyFramesOutputPath) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    std::vector<KeyFrame*> list;
    for (int i = 0; i < 3; ++i)
        list.push_back(&fixture.addKeyFrame(root, savePicture(fixture.root.file("in/" + std::to_string(i) + ".jpg"),
                                                              200, 100, Rgb8{10, 20, 30}), true));
    // A 50x50 file already sits at the second entry's output path; after the call it must be
    // 100x80.
    savePicture(list[1]->outputPath, 50, 50, Rgb8{255, 255, 255});  // an older output copy
    // An empty folder sends each picture to its key frame's own outputPath rather than to numbered
    // files.
    ASSERT_TRUE(AnimationSerializer::writePictures(list, "", 100, 80, 90));
    for (KeyFrame* keyFrame : list) EXPECT_EQ(load(keyFrame->outputPath).size(), (rotalux::ImageSize{100, 80}));
    // No numbered file appears in the edit destination folder.
    EXPECT_FALSE(fs::exists(rotalux::joinPath(fixture.settings.editDestinationFolder(), "0.jpg")));
}

TEST(WritePictures, ReadsFormatsBeyondTheCodecsThroughTheImageLibrary) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    const std::string bmp = fixture.root.file("scan.bmp");
    // The BMP is written through Magick++ directly, not by the codecs, so reading it takes the
    // image-library path.
    Magick::Image image(Magick::Geometry(64, 48), Magick::Color("rgb(0,0,255)"));
    image.write(bmp);
    std::vector<KeyFrame*> list = {&fixture.addKeyFrame(root, bmp, true)};
    std::string error;
    ASSERT_TRUE(AnimationSerializer::writePictures(list, fixture.root.path(), 32, 24, 90, &error)) << error;
    EXPECT_TRUE(near(load(fixture.root.file("0.jpg")).at(16, 12), Rgb8{0, 0, 255}));
}

// Camera photos may carry a malformed XMP packet; the image library only warns about it, and
// such a photo must still be published.
TEST(WritePictures, PublishesAPhotoWithAMalformedXmpPacket) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    const std::string clean = savePicture(fixture.root.file("clean.jpg"), 64, 48, Rgb8{0, 128, 255});
    std::string bytes = rotalux::test::readTextFile(clean);
    // The identifier with its terminating zero is 29 bytes, followed by 27 bytes of unclosed
    // markup, 56 bytes in all.
    const std::string packet = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta><rdf:RDF><broken";
    // A JPEG segment length counts its own two length bytes, so 56 + 2 = 58, written big-endian as
    // 0x00, 0x3A.
    const size_t length = packet.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += packet;
    // Offset 2 skips the two-byte start-of-image marker, so the APP1 segment becomes the first
    // segment.
    bytes.insert(2, segment);  // right after the start-of-image marker
    const std::string photo = fixture.root.file("photo.jpg");
    rotalux::test::writeTextFile(photo, bytes);

    std::vector<KeyFrame*> list = {&fixture.addKeyFrame(root, photo, true)};
    std::string error;
    ASSERT_TRUE(AnimationSerializer::writePictures(list, fixture.root.path(), 32, 24, 90, &error)) << error;
    EXPECT_TRUE(near(load(fixture.root.file("0.jpg")).at(16, 12), Rgb8{0, 128, 255}));
}

TEST(WritePictures, FailsNamingTheUnreadablePicture) {
    struct Case { const char* description; std::string contents; };
    // Each case puts a readable picture first and the bad one second, so success on the first
    // entry does not hide the failure.
    for (const Case& c : {Case{"missing", ""}, Case{"not a picture", "plain text, no picture"},
                          Case{"truncated JPEG", "\xFF\xD8\xFF\xE0"}}) {
        SCOPED_TRACE(c.description);
        StorageFixture fixture;
        Sequence& root = fixture.animation.createRootSequence();
        const std::string good = savePicture(fixture.root.file("good.jpg"), 64, 64, Rgb8{1, 2, 3});
        const std::string bad = fixture.root.file("bad.jpg");
        // An empty string means the file is never written, so the "missing" case has no file at
        // all.
        if (!c.contents.empty()) rotalux::test::writeTextFile(bad, c.contents);
        std::vector<KeyFrame*> list = {&fixture.addKeyFrame(root, good, true), &fixture.addKeyFrame(root, bad, true)};
        std::string error;
        EXPECT_FALSE(AnimationSerializer::writePictures(list, fixture.root.path(), 32, 32, 90, &error));
        // The error must name the failing file.
        EXPECT_NE(error.find("bad.jpg"), std::string::npos) << error;
    }
}

TEST(WritePictures, FailsWhenTheTargetCannotBeWritten) {
    StorageFixture fixture;
    Sequence& root = fixture.animation.createRootSequence();
    std::vector<KeyFrame*> list = {
        &fixture.addKeyFrame(root, savePicture(fixture.root.file("a.jpg"), 64, 64, Rgb8{1, 2, 3}), true)};
    std::string error;
    // The target folder does not exist and is not created, so the write fails and an error text is
    // set.
    EXPECT_FALSE(AnimationSerializer::writePictures(list, fixture.root.file("missing/folder"), 32, 32, 90, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
