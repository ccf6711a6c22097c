/*
 * Tests the background eraser from pixel classification up to a session over key frames. A
 * synthetic product shot with a known mask goes through the background estimate, the automatic
 * contour, the slice band and the erase, and the erased pixels are checked inside, across and
 * beyond the band. Contour editing is tested on hand-made contours. The EraseSession tests run
 * select, matting and apply on key frames that the EditFolder fixture writes, under a temporary
 * data root.
 */
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "edit/background_eraser.h"
#include "edit/contour_editing.h"
#include "edit/edit_files.h"
#include "edit/erase_session.h"
#include "edit_fixtures.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

// A product shot: a mug body with a handle on a slightly uneven, noisy backdrop, with the
// object's true mask alongside.
struct ProductShot {
    // The picture handed to the eraser: backdrop gradient, flat-coloured object, and noise over
    // both.
    rotalux::RgbImage picture;
    // Same size as the picture, 255 on object pixels and 0 elsewhere, including the backdrop seen
    // through the handle's ring.
    cv::Mat mask;
};

// The body's half-width is width / 8, so at 1920 x 1080 the body spans x 720 to 1200 around the
// centre 960, which the band checks further down rely on.
ProductShot productShot(int width, int height) {
    ProductShot shot;
    shot.picture = rotalux::RgbImage(width, height);
    cv::Mat rgb = matOf(shot.picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(210 + 8 * x / width), uchar(214), uchar(220 - 6 * y / height));
    shot.mask = cv::Mat::zeros(height, width, CV_8U);
    const cv::Point centre(width / 2, height / 2);
    const cv::Size body(width / 8, height / 4);
    cv::ellipse(shot.mask, centre, body, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    // The rectangle covers the ellipse's full width over the middle half of its height, so the
    // sides are straight there and the left edge at the centre row lies exactly at centre.x -
    // body.width.
    cv::rectangle(shot.mask, cv::Rect(centre.x - body.width, centre.y - body.height / 2, 2 * body.width, body.height),
                  cv::Scalar(255), cv::FILLED);
    // A positive thickness draws only a ring, centred on the body's right edge, so backdrop stays
    // inside the handle.
    cv::ellipse(shot.mask, centre + cv::Point(body.width, 0), cv::Size(width / 20, height / 10), 0, 0, 360,
                cv::Scalar(255), width / 80, cv::LINE_8);
    rgb.setTo(cv::Scalar(150, 40, 30), shot.mask);
    cv::Mat noise(height, width, CV_8UC3);
    // Each channel gets 0 to 6 added, since cv::randu excludes its upper bound for integer types;
    // cv::add saturates, though no sum here reaches 255.
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(7));
    cv::add(rgb, noise, rgb);
    return shot;
}

// Pins the slice size and blur range for two frame sizes under default settings; the 1920 x 1080
// blur range of 32 is the band width used below.
TEST(Eraser, SliceSizeAndDefaultBandWidth) {
    const EraserGeometry g = EraserGeometry::of({640, 480}, EraserSettings{});
    EXPECT_EQ(g.slice.width, 400);
    EXPECT_EQ(g.slice.height, 300);
    EXPECT_EQ(g.blurRange, 10);
    const EraserGeometry hd = EraserGeometry::of({1920, 1080}, EraserSettings{});
    EXPECT_EQ(hd.slice.height, 225);
    EXPECT_EQ(hd.blurRange, 32);
}

TEST(Eraser, DifferenceOfExactlyTheThresholdIsBackground) {
    rotalux::RgbImage picture(3, 1);
    picture.row(0)[0] = {100, 100, 100};
    // Pixel 1 differs by exactly 50 in one channel and pixel 2 by 51, so the threshold is
    // exclusive: 50 is background, 51 is object.
    picture.row(0)[1] = {150, 100, 100};  // |difference| = T
    picture.row(0)[2] = {100, 100, 49};   // T + 1
    cv::Mat mask;
    foregroundMask(picture, {100, 100, 100}, 50, mask);
    EXPECT_EQ(mask.at<uint8_t>(0, 0), 0);
    EXPECT_EQ(mask.at<uint8_t>(0, 1), 0);
    EXPECT_EQ(mask.at<uint8_t>(0, 2), 255);
}

TEST(Eraser, AutomaticContourMatchesTheObjectAndTheBandIsSoft) {
    const ProductShot shot = productShot(1920, 1080);
    const RgbColour background = estimateBackgroundColour(shot.picture);
    const Contour contour = automaticContour(shot.picture, background, 50);
    // At least three points are needed for a filled outline and for the band built below.
    ASSERT_GE(contour.size(), 3u);
    cv::Mat found = cv::Mat::zeros(shot.mask.size(), CV_8U);
    cv::drawContours(found, std::vector<Contour>{contour}, 0, cv::Scalar(255), cv::FILLED);
    // The outline is the outer one, so the background seen through the handle counts as
    // object: against the true mask the overlap is lower than against the silhouette.
    cv::Mat silhouette = cv::Mat::zeros(shot.mask.size(), CV_8U);
    // The outer outline of the true mask, filled, gives the silhouette with the handle's hole
    // closed.
    cv::drawContours(silhouette, std::vector<Contour>{largestContour(shot.mask)}, 0, cv::Scalar(255), cv::FILLED);
    const double iou = maskOverlap(found, shot.mask);
    const double silhouetteIou = maskOverlap(found, silhouette);
    std::printf("automatic contour: IoU %.4f against the object mask, %.4f against its silhouette\n", iou,
                silhouetteIou);
    EXPECT_GT(iou, 0.93);
    EXPECT_GT(silhouetteIou, 0.99);

    const EraserGeometry geometry = EraserGeometry::of(shot.picture.size(), EraserSettings{});
    SliceBand band;
    ASSERT_TRUE(buildSliceBand(contour, geometry, band));
    rotalux::RgbImage erased;
    const RgbColour white{255, 255, 255};
    ASSERT_TRUE(applyErase(shot.picture, band, geometry, white, erased));
    EXPECT_EQ(erased.row(5)[5], (rotalux::Rgb8{255, 255, 255}));       // far outside
    EXPECT_EQ(erased.row(540)[960], shot.picture.row(540)[960]);        // inside
    // Leaving the object to the left, the band blends from the object to the fill.
    const int edge = 960 - 1920 / 8;
    const int y = 540;
    int blended = 0;
    // Over the 32 pixels 688 to 719, counts greens that are neither the object's (40 to 46) nor
    // the fill's 255.
    for (int x = edge - geometry.blurRange; x < edge; ++x) {
        const uint8_t green = erased.row(y)[x].green;
        blended += green > 60 && green < 250;
    }
    // 32 / 3 is 10 in integer division, so at least 11 blended pixels are required.
    EXPECT_GT(blended, geometry.blurRange / 3);
    // x = 720 - 32 - 12 = 676, past the band, so the fill is exact.
    EXPECT_EQ(erased.row(y)[edge - geometry.blurRange - 12].green, 255);
}

TEST(Eraser, ContourEditingRules) {
    Contour contour;
    // A stroke starting at (100, 100) with a segment length of 5.
    ManualStroke stroke({100, 100}, 5);
    EXPECT_FALSE(stroke.moveTo({105, 100}, {640, 480}, {0.5, 0.5}, contour));  // exactly the segment length
    EXPECT_TRUE(stroke.moveTo({106, 100}, {640, 480}, {0.5, 0.5}, contour));
    // (106 - 7) / 0.5 = 198 and (100 + 16) / 0.5 = 232.
    EXPECT_EQ(contour.back(), cv::Point(198, 232));  // pen tip (-7, +16), then / zoom

    const Contour two = {{0, 0}, {10, 0}};
    EXPECT_FALSE(grabContourPoint(two, {0, 0}, 100));  // never grabbed with fewer than 3 points

    Contour line;
    // 120 points on the line y = 50, with index i at x = 10 + i.
    for (int i = 0; i < 120; ++i) line.emplace_back(10 + i, 50);
    // The nearest point to (70.2, 52) is index 60 at (70, 50), about 2 away and inside the radius
    // of 5.
    EXPECT_EQ(grabContourPoint(line, {70.2, 52}, 5), std::optional<size_t>(60));
    const Contour snapshot = line;
    // The snapshot holds the positions from before the drag, and the deformation is computed from
    // it with a radius of 200.
    deformContour(line, snapshot, 60, {70, 80}, 200);
    EXPECT_EQ(line[60], cv::Point(70, 80));
    // Index 100 is 40 indices from the dragged point.
    EXPECT_GT(line[100].y, 50);    // within 50 indices and the radius: moved
    EXPECT_EQ(line[5].y, 50);      // more than 50 indices away: kept although within the radius
    // Index 111 is 51 indices away, just past the limit of 50.
    EXPECT_EQ(line[111].y, 50);
}

TEST(EraseSession, ShortContourIsRefusedAndMattingAllWritesEveryKeyFrame) {
    // The threshold that setThreshold stores is read back from the settings under this temporary
    // root.
    rotalux::test::TempDataRoot root;
    test::EditFolder folder;
    for (int i = 0; i < 3; ++i) folder.add(productShot(320, 240).picture);
    EraseSession session(folder.list(), rotalux::Settings::instance());
    std::string error;
    ASSERT_TRUE(session.select(0, &error)) << error;
    ASSERT_TRUE(session.background().has_value());
    // Two points, one fewer than applyErase accepts.
    session.contour() = {{1, 1}, {50, 50}};
    EXPECT_FALSE(session.applyErase(&error));
    EXPECT_NE(error.find("3 points"), std::string::npos);
    // A refused erase writes no temporary picture.
    EXPECT_FALSE(pictureFileExists(folder.list()[0]->editTempPath));

    session.setThreshold(40);
    // Returns how many key frames were matted: all 3.
    EXPECT_EQ(session.autoMattingAll(&error), 3);
    EXPECT_EQ(rotalux::Settings::instance().getInt("EraseBG", "ColorThreshold", 0), 40);
    ASSERT_TRUE(session.apply(&error)) << error;
    for (KeyFrame* keyFrame : folder.list()) EXPECT_TRUE(pictureFileExists(keyFrame->editedPath));
}

TEST(EraseSession, UnreadablePictureLeavesTheBackgroundUnpickedAndMattingRefused) {
    rotalux::test::TempDataRoot root;
    test::EditFolder folder;
    KeyFrame& broken = folder.add(productShot(64, 48).picture);
    // Truncating the file to 12 bytes makes it undecodable.
    std::filesystem::resize_file(broken.picturePath, 12);
    EraseSession session(folder.list(), rotalux::Settings::instance());
    std::string error;
    EXPECT_FALSE(session.select(0, &error));
    EXPECT_NE(error.find(broken.picturePath), std::string::npos) << error;
    EXPECT_FALSE(session.background().has_value());
    // Matting needs the background colour that the failed select never picked.
    EXPECT_FALSE(session.autoMatting(&error));
    EXPECT_NE(error.find("background colour"), std::string::npos) << error;
    EXPECT_FALSE(pictureFileExists(broken.editTempPath));
    // With no erase done, apply succeeds and writes no edited picture.
    EXPECT_TRUE(session.apply(&error));  // nothing to apply
    EXPECT_FALSE(pictureFileExists(broken.editedPath));
}

}  // namespace
}  // namespace Vortiq
