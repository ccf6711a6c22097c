// OK and Cancel on the working files, unreadable pictures and a full disk while applying.
#include <algorithm>
#include <csignal>
#include <mutex>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "edit/adjust_session.h"
#include "edit/edit_files.h"
#include "edit/geometry_session.h"
#include "edit/magick_pictures.h"

#include <Magick++.h>
#include "edit_fixtures.h"

namespace Vortiq {
namespace {

rotalux::RgbImage grey(uint8_t value) {
    rotalux::RgbImage image(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.row(y)[x] = {value, value, value};
    return image;
}

int centreRed(const std::string& path) { return test::readBack(path).row(24)[32].red; }

TEST(WorkingFiles, OkAppliesOnceAndCancelKeepsTheEditedPicture) {
    test::EditFolder folder;
    KeyFrame& keyFrame = folder.add(grey(100));
    {
        AdjustSession session(folder.list(), {32, 24});
        ASSERT_TRUE(session.select(0, nullptr));
        session.setValue(AdjustQuantity::brightness, 50);
        EXPECT_GT(session.preview().row(12)[16].red, 140);
        ASSERT_TRUE(session.apply(nullptr));
    }
    EXPECT_EQ(keyFrame.currentPicturePath(), keyFrame.editedPath);
    EXPECT_EQ(keyFrame.adjustments, (std::array<int32_t, 4>{}));
    const int once = centreRed(keyFrame.editedPath);
    EXPECT_NEAR(once, 150, 2);
    EXPECT_EQ(centreRed(keyFrame.picturePath), 100);  // the key frame's own picture is untouched

    // A second opening starts from zero: selecting writes the unchanged picture, OK keeps it.
    {
        AdjustSession session(folder.list(), {32, 24});
        ASSERT_TRUE(session.select(0, nullptr));
        EXPECT_EQ(session.values(), (std::array<int32_t, 4>{}));
        ASSERT_TRUE(session.apply(nullptr));
    }
    EXPECT_NEAR(centreRed(keyFrame.editedPath), once, 1);

    // Cancel: the session ends without apply; the edited picture stays, the next opening
    // discards the temporary picture.
    {
        AdjustSession session(folder.list(), {32, 24});
        ASSERT_TRUE(session.select(0, nullptr));
        session.setValue(AdjustQuantity::brightness, -100);
    }
    EXPECT_NEAR(centreRed(keyFrame.editedPath), once, 1);
    CropSession next(folder.list());
    EXPECT_FALSE(pictureFileExists(keyFrame.editTempPath));
    EXPECT_FALSE(keyFrame.editPending);
}

TEST(WorkingFiles, UnreadablePictureIsReportedAndTheOthersStayEditable) {
    test::EditFolder folder;
    folder.add(grey(80));
    KeyFrame& broken = folder.add(grey(80));
    folder.add(grey(80));
    ASSERT_TRUE(test::readBack(broken.picturePath).width == 64);
    std::filesystem::resize_file(broken.picturePath, 10);
    AdjustSession session(folder.list(), {32, 24});
    std::string error;
    EXPECT_FALSE(session.select(1, &error));
    EXPECT_NE(error.find(broken.picturePath), std::string::npos);
    ASSERT_TRUE(session.select(2, nullptr));
    session.setValue(AdjustQuantity::contrast, 3);
    ASSERT_TRUE(session.apply(&error)) << error;
    EXPECT_TRUE(pictureFileExists(folder.list()[2]->editedPath));
    EXPECT_FALSE(pictureFileExists(broken.editedPath));
}

TEST(WorkingFiles, FullDiskWhileApplyingLeavesEveryKeyFrameAsItWas) {
    test::EditFolder folder;
    for (int i = 0; i < 3; ++i) folder.add(test::positionPicture(64, 48));
    // Earlier edits that must survive.
    {
        CropSession crop(folder.list());
        crop.setRect(CropRect{0, 0, 60, 40});
        ASSERT_TRUE(crop.apply(nullptr));
    }
    RotateSession rotate(folder.list());
    rotate.apply(Turn::halfTurn);
    // A file size limit makes every write beyond a few bytes fail as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &tight);
    std::string error;
    const bool applied = rotate.EditSession::apply(&error);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(applied);
    EXPECT_FALSE(error.empty());
    for (KeyFrame* keyFrame : folder.list()) {
        const rotalux::RgbImage picture = test::readBack(keyFrame->editedPath);
        EXPECT_EQ(picture.width, 60);
        EXPECT_EQ(picture.height, 40);
        EXPECT_TRUE(keyFrame->editPending);  // OK can be pressed again once there is room
        EXPECT_FALSE(pictureFileExists(keyFrame->editedPath + ".part"));
    }
    ASSERT_TRUE(rotate.EditSession::apply(&error)) << error;
}

// The OK that adjust and the geometry dialogs share: only pending key frames without a
// temporary picture are written, and one failed write commits nothing.
TEST(WorkingFiles, PendingEditsAreWrittenWhereMissingAndCommittedAllOrNothing) {
    test::EditFolder folder;
    for (int i = 0; i < 4; ++i) folder.add(grey(uint8_t(40 + 20 * i)));
    const std::vector<KeyFrame*> list = folder.list();
    for (KeyFrame* keyFrame : list) {
        keyFrame->editPending = true;
        keyFrame->adjustments = {10, 0, 0, 0};
    }
    list[3]->editPending = false;
    const auto solid = [](const char* colour, const std::string& path, std::string* error) {
        Magick::Image image(Magick::Geometry(64, 48), Magick::Color(colour));
        return writeMagickPicture(image, path, error);
    };
    ASSERT_TRUE(solid("white", list[0]->editTempPath, nullptr));
    std::vector<int32_t> written;
    std::mutex writtenLock;
    auto writer = [&](bool failSecond) {
        return [&, failSecond](const KeyFrame& keyFrame, std::string* error) {
            {
                const std::lock_guard<std::mutex> hold(writtenLock);
                written.push_back(keyFrame.number());
            }
            if (failSecond && keyFrame.number() == 1) {
                *error = "no room for " + keyFrame.editTempPath;
                return false;
            }
            return solid("black", keyFrame.editTempPath, error);
        };
    };
    std::string error;
    EXPECT_FALSE(commitPendingEdits(list, writer(true), &error));
    EXPECT_NE(error.find("no room"), std::string::npos);
    for (KeyFrame* keyFrame : list) {
        EXPECT_FALSE(pictureFileExists(keyFrame->editedPath)) << keyFrame->number();
        EXPECT_EQ(keyFrame->editPending, keyFrame != list[3]);
    }

    written.clear();
    std::filesystem::remove(list[2]->editTempPath);
    ASSERT_TRUE(commitPendingEdits(list, writer(false), &error)) << error;
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<int32_t>{1, 2}));  // 0 had its picture, 3 was not pending
    EXPECT_EQ(centreRed(list[0]->editedPath), 255);
    EXPECT_EQ(centreRed(list[1]->editedPath), 0);
    EXPECT_FALSE(pictureFileExists(list[3]->editedPath));
    for (KeyFrame* keyFrame : list) EXPECT_FALSE(keyFrame->editPending);
    EXPECT_EQ(list[0]->adjustments, (std::array<int32_t, 4>{}));
    EXPECT_EQ(list[3]->adjustments, (std::array<int32_t, 4>{10, 0, 0, 0}));
}

}  // namespace
}  // namespace Vortiq

namespace Vortiq {
namespace {

// The preview adjusts the distinct colours and looks them up; it must equal the image
// library applied to the whole preview copy.
TEST(AdjustPreview, EqualsTheLibraryOnTheWholePicture) {
    test::EditFolder folder;
    // Half the pixels share their colour with a neighbour (as in a studio shot), so the
    // lookup is taken, with more distinct colours than one row of the library holds.
    rotalux::RgbImage picture(240, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 240; ++x) picture.row(y)[x] = {uint8_t(x), uint8_t(y / 2), uint8_t(40 + x % 3)};
    KeyFrame& keyFrame = folder.add(picture);
    AdjustSession session(folder.list(), {240, 150});
    ASSERT_TRUE(session.select(0, nullptr));
    session.setValue(AdjustQuantity::brightness, 35);
    session.setValue(AdjustQuantity::contrast, -2);
    session.setValue(AdjustQuantity::saturation, 60);
    session.setValue(AdjustQuantity::hue, -70);
    const rotalux::RgbImage shown = session.preview();
    Magick::Image whole;
    ASSERT_TRUE(loadMagickPicture(keyFrame.picturePath, whole, nullptr));
    applyAdjustment(whole, {35, -2, 60, -70});
    const rotalux::RgbImage expected = toRgbImage(whole);
    ASSERT_EQ(shown.size(), expected.size());
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) ASSERT_EQ(shown.row(y)[x], expected.row(y)[x]) << x << "," << y;
}

}  // namespace
}  // namespace Vortiq
