// The frame source selection's decisions without a widget: device list entries, reuse of
// the given source, picture batches and their order, the checks behind Next, the preview
// size and the camera settings texts per source kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/demo_turntable_source.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "devices/ui/source_selection_logic.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

namespace fs = std::filesystem;
using rotalux::loadString;
using rotalux::test::TempDataRoot;
using rotalux::test::writeTextFile;

// Entry order traced for two webcam names: the kCanonDeviceId and kNikonDeviceId entries come
// first, then one entry per name whose kind is its zero-based index, then the demo turntable and
// video file kinds. That makes 2 + 2 + 2 = 6 entries, and an empty name list gives 4.
TEST(SourceSelectionLogic, DeviceListHasTheCamerasEveryWebcamThenOurTwoSources) {
    const std::vector<SourceEntry> entries = deviceEntries({"USB Camera", "Capture Card"});
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].kind, VideoSource::kCanonDeviceId);
    EXPECT_EQ(entries[0].text, "佳能");
    EXPECT_EQ(entries[1].kind, VideoSource::kNikonDeviceId);
    EXPECT_EQ(entries[1].text, "尼康");
    EXPECT_EQ(entries[2].kind, 0);
    EXPECT_EQ(entries[2].text, "USB Camera");
    EXPECT_EQ(entries[3].kind, 1);
    EXPECT_EQ(entries[3].text, "Capture Card");
    EXPECT_EQ(entries[4].kind, kDemoTurntableKind);
    EXPECT_EQ(entries[5].kind, kVideoFileKind);
    // Without any device the user can still try the program.
    EXPECT_EQ(deviceEntries({}).size(), 4u);
}

// reusesGivenSource is true only when a source is given and the chosen kind is that source's own.
// A null source, or kind 0 (the first webcam) against a demo source, means a new source must be
// opened.
TEST(SourceSelectionLogic, OnlyTheGivenSourcesOwnKindReusesIt) {
    TempDataRoot root;
    rotalux::ManualClock clock;
    DemoTurntableSource demo({}, clock);
    EXPECT_TRUE(reusesGivenSource(&demo, kDemoTurntableKind));
    EXPECT_FALSE(reusesGivenSource(&demo, 0));
    EXPECT_FALSE(reusesGivenSource(nullptr, kDemoTurntableKind));
}

TEST(SourceSelectionLogic, BatchesAreOrderedByTrailingNumbersAndAppended) {
    PictureImportList list;
    // Within a batch the number at the end of the name decides the order, compared as a number. So
    // "shot" without a number comes first, then 9, 10 and 100; plain text order would put shot10
    // before shot9.
    list.addBatch({"/p/shot10.jpg", "/p/shot9.jpg", "/p/shot.jpg", "/p/shot100.jpg"});
    // Names that differ keep the order they were given in.
    list.addBatch({"/q/b2.png", "/q/a1.png"});
    // x2 stays ahead of x1 here: their extensions differ in case, and the batch keeps its given
    // order.
    list.addBatch({"/r/x2.jpg", "/r/x1.JPG"});
    const std::vector<std::string> expected = {"/p/shot.jpg", "/p/shot9.jpg", "/p/shot10.jpg", "/p/shot100.jpg",
                                               "/q/b2.png",   "/q/a1.png",    "/r/x2.jpg",     "/r/x1.JPG"};
    // Each batch is appended after the earlier ones, and batches are never sorted against each
    // other.
    EXPECT_EQ(list.paths(), expected);
    list.clear();
    EXPECT_TRUE(list.paths().empty());
}

// Only .jpg, .jpeg and .png files are taken, with the extension matched in any case, and they come
// out sorted by file name. The .txt and .bmp files are dropped.
TEST(SourceSelectionLogic, FolderGivesItsPicturesByNameAndNothingElse) {
    TempDataRoot root;
    const std::string folder = root.file("photos");
    for (const char* name : {"b.PNG", "a.jpg", "c.jpeg", "notes.txt", "d.bmp"})
        ASSERT_TRUE(writeTextFile(folder + "/" + name, "x"));
    // A directory with a picture extension must still be skipped, so the check is on the entry
    // type as well as the name.
    fs::create_directories(folder + "/inner.jpg");  // a folder, whatever its name
    const std::vector<std::string> expected = {folder + "/a.jpg", folder + "/b.PNG", folder + "/c.jpeg"};
    EXPECT_EQ(picturesOfFolder(folder), expected);
    // A folder that does not exist yields an empty list, not a failure.
    EXPECT_TRUE(picturesOfFolder(root.file("missing")).empty());
    // importablePictures applies the same extension filter to a given path list: .gif and a path
    // without extension are dropped, .Jpg is kept.
    EXPECT_EQ(importablePictures({"/a.gif", "/b.Jpg", "/c"}), std::vector<std::string>{"/b.Jpg"});
}

// Each row gives the import kind, the chosen folder, the picture count and the string id
// importNextProblem must return, where 0 lets Next proceed. For a saved picture set only a
// "pictures" subfolder counts, and five pictures without a folder still fail. The other kinds need
// at least one picture.
TEST(SourceSelectionLogic, NextInImportModeNeedsPicturesOrThePicturesFolder) {
    TempDataRoot root;
    const std::string withPictures = root.file("saved");
    fs::create_directories(withPictures + "/pictures");
    const std::string withoutPictures = root.file("bare");
    fs::create_directories(withoutPictures);
    struct Case {
        ImportKind kind;
        std::string folder;
        size_t pictures;
        int32_t problem;
    } const cases[] = {
        {ImportKind::savedPictureSet, withPictures, 0, 0},
        {ImportKind::savedPictureSet, withoutPictures, 0, 280},
        {ImportKind::savedPictureSet, "", 5, 280},  // no data file chosen
        {ImportKind::anyPictures, "", 0, 256},
        {ImportKind::anyPictures, "", 1, 0},
        {ImportKind::videoFile, "", 0, 256},
        {ImportKind::videoFile, "", 12, 0},
    };
    for (const Case& c : cases) {
        // The kind is traced because several rows share the same folder and count.
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(importNextProblem(c.kind, c.folder, c.pictures), c.problem) << c.folder << " " << c.pictures;
    }
}

// fitPreview scales a frame down to the room left on the screen, keeping its aspect ratio, and
// truncates the width. Traced: 1920x1080 on 1080 gives 1920 * 838 / 1080 = 1489.8, so 1489x838.
// 1280x720 on 600 has 358 of room, so 1280 * 358 / 720 = 636.4, giving 636x358. A frame exactly
// 838 high is kept, and a zero width gives 0x0.
TEST(SourceSelectionLogic, PreviewShrinksToTheScreenHeightButNeverGrows) {
    TempDataRoot root;
    rotalux::Settings settings(root.path(), "");
    // 1080 - 70 - 100 - 72 = 838 pixels of room.
    struct Case {
        int32_t width, height, screen;
        PreviewSize expected;
    } const cases[] = {
        {640, 480, 1080, {640, 480}},
        {1280, 838, 1080, {1280, 838}},
        {1920, 1080, 1080, {1489, 838}},
        {1280, 720, 600, {636, 358}},
        {0, 480, 1080, {0, 0}},
    };
    for (const Case& c : cases) {
        const PreviewSize size = fitPreview(c.width, c.height, c.screen, settings);
        EXPECT_EQ(size.width, c.expected.width) << c.width << "x" << c.height << " on " << c.screen;
        EXPECT_EQ(size.height, c.expected.height) << c.width << "x" << c.height << " on " << c.screen;
    }
    // A fresh settings store reads a width of 640; after View/PreviewControlWidth is set, that
    // stored value is returned instead.
    EXPECT_EQ(storedPreviewSize(settings).width, 640);
    settings.setInt("View", "PreviewControlWidth", 1280);
    EXPECT_EQ(storedPreviewSize(settings).width, 1280);
}

// preselectedEntry returns a row or -1. With no webcams the demo turntable is picked, even when
// the last device is empty or gone. With a webcam, an empty last device picks nothing, a matching
// webcam name picks its row, the demo turntable text picks the demo, and a video file picks
// nothing.
TEST(SourceSelectionLogic, TheLastDeviceOrElseTheDemoTurntableIsPreselected) {
    const auto noWebcam = deviceEntries({});
    const auto withWebcam = deviceEntries({"Desk Camera"});
    // Rows are looked up by kind, so the cases do not depend on where each entry sits.
    auto rowOf = [](const std::vector<SourceEntry>& entries, int32_t kind) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind == kind) return static_cast<int32_t>(i);
        return -1;
    };
    struct Case {
        const std::vector<SourceEntry>* entries;
        const char* last;
        int32_t expectedKind;  // -1: nothing chosen
    } const cases[] = {
        {&noWebcam, "", kDemoTurntableKind},
        {&noWebcam, "Gone Camera", kDemoTurntableKind},
        {&withWebcam, "", -1},
        {&withWebcam, "Desk Camera", 0},
        {&withWebcam, "演示转盘", kDemoTurntableKind},
        {&withWebcam, "视频文件 turn.avi", -1},  // a video needs its file chosen again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        const int32_t row = preselectedEntry(*c.entries, c.last);
        EXPECT_EQ(row, c.expectedKind < 0 ? -1 : rowOf(*c.entries, c.expectedKind));
    }
}

// Title and steps are string ids per kind. kCanonDeviceId and kNikonDeviceId share the same texts,
// but only kCanonDeviceId gets the camera settings button. Any webcam index (0 and 19) gets the
// webcam button. Demo and video file kinds get title 269, and their steps are not compared because
// the row holds 0.
TEST(SourceSelectionLogic, CameraSettingsTextsFollowTheSourceKind) {
    struct Case {
        int32_t kind;
        int title, steps;
        bool webcamButton, cameraButton;
    } const cases[] = {
        {VideoSource::kCanonDeviceId, 270, 271, false, true},
        {VideoSource::kNikonDeviceId, 270, 271, false, false},  // camera steps, neither button
        {0, 269, 272, true, false},
        {19, 269, 272, true, false},
        // No device settings: the steps must not send the user to a panel that is not there.
        {kDemoTurntableKind, 269, 0, false, false},
        {kVideoFileKind, 269, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const CameraSettingsTexts texts = cameraSettingsTexts(c.kind);
        EXPECT_EQ(texts.title, loadString(c.title));
        if (c.steps != 0) EXPECT_EQ(texts.steps, loadString(c.steps));
        // Every kind without a webcam button must leave string 269 out of its steps text.
        if (!c.webcamButton) EXPECT_EQ(texts.steps.find(loadString(269)), std::string::npos) << texts.steps;
        EXPECT_EQ(texts.webcamSettingsButton, c.webcamButton);
        EXPECT_EQ(texts.cameraSettingsButton, c.cameraButton);
    }
}

}  // namespace
}  // namespace Vortiq
