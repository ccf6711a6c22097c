/*
 * Round-trip tests for the picture codecs: a picture saved as JPEG or PNG and loaded back through
 * loadPicture must keep its size, and look close (JPEG) or match exactly (PNG). RoundTrip runs
 * each check at three odd sizes. Saving covers a view narrower than its pixel rows, clamping of
 * JPEG quality, and overwriting an existing file. Each fixture owns its TempDataRoot, so listing
 * the folder afterwards shows exactly what the save left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec_fixtures.h"
#include "codecs/picture_codecs.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

using codecs::loadPicture;
using codecs::saveJpeg;
using codecs::savePng;

// Smooth colour ramps with light noise: something like a photograph, where JPEG does well,
// yet every channel differs so swapped channels or shifted rows would show.
RgbImage photographLike(int32_t width, int32_t height) {
    RgbImage image(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.at(x, y) = {static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                              static_cast<uint8_t>(96 + (x + y) % 64)};
    test::addNoise(image, 7, 3);
    return image;
}

class RoundTrip : public ::testing::TestWithParam<ImageSize> {
protected:
    test::TempDataRoot root;
};

TEST_P(RoundTrip, JpegKeepsTheSizeAndTheLook) {
    const ImageSize size = GetParam();
    RgbImage original = photographLike(size.width, size.height);
    const std::string path = root.file("picture.jpg");
    std::string error;
    ASSERT_TRUE(saveJpeg(original, path, 90, &error)) << error;

    RgbImage loaded;
    auto result = loadPicture(path, loaded);
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ(loaded.size(), original.size());
    // psnr above 30 dB means a mean squared error per channel below 255²/1000, about 65, or
    // roughly 8 levels on average.
    EXPECT_GT(test::psnr(original, loaded), 30.0);
    // The folder must hold only the named picture, with no temporary or leftover file beside it.
    EXPECT_EQ(test::folderEntries(root.path()), std::set<std::string>{"picture.jpg"});
}

TEST_P(RoundTrip, PngKeepsEveryPixel) {
    const ImageSize size = GetParam();
    RgbImage original = photographLike(size.width, size.height);
    test::addNoise(original, 11, 120);
    const std::string path = root.file("picture.png");
    std::string error;
    ASSERT_TRUE(savePng(original, path, &error)) << error;

    RgbImage loaded;
    auto result = loadPicture(path, loaded);
    ASSERT_TRUE(result) << result.message;
    // PNG is lossless, so even the heavier noise added here must come back pixel for pixel.
    EXPECT_TRUE(test::sameImage(original, loaded));
    EXPECT_EQ(test::folderEntries(root.path()), std::set<std::string>{"picture.png"});
}

// 641 pixels of three bytes make 1923-byte rows, which are not a multiple of 4, so any row padding
// or stride slip would show.
INSTANTIATE_TEST_SUITE_P(OddSizes, RoundTrip,
                         ::testing::Values(ImageSize{1, 1}, ImageSize{3, 7}, ImageSize{641, 479}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

class Saving : public ::testing::Test {
protected:
    test::TempDataRoot root;
};

TEST_F(Saving, AnImageWiderInMemoryThanItsWidthIsSavedRowByRow) {
    RgbImage wide = photographLike(20, 9);
    RgbImage narrow(13, 9);
    ASSERT_TRUE(copy(wide, narrow, {13, 9}));
    RgbImage view = wide;  // shares the pixels, but shows only the first 13 columns
    view.width = 13;

    std::string error;
    ASSERT_TRUE(savePng(view, root.file("view.png"), &error)) << error;
    ASSERT_TRUE(saveJpeg(view, root.file("view.jpg"), 95, &error)) << error;

    RgbImage fromPng, fromJpeg;
    ASSERT_TRUE(loadPicture(root.file("view.png"), fromPng));
    ASSERT_TRUE(loadPicture(root.file("view.jpg"), fromJpeg));
    // The narrow copy is the expected result; a save that read past column 13 of each row would
    // differ from it.
    EXPECT_TRUE(test::sameImage(narrow, fromPng));
    ASSERT_EQ(fromJpeg.size(), narrow.size());
    EXPECT_GT(test::psnr(narrow, fromJpeg), 30.0);
}

TEST_F(Saving, QualityOutsideOneToHundredIsClamped) {
    RgbImage image = photographLike(64, 48);
    struct Case { int asked; int clamped; };
    for (Case c : {Case{-5, 1}, Case{0, 1}, Case{1000, 100}}) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(saveJpeg(image, root.file("asked.jpg"), c.asked));
        ASSERT_TRUE(saveJpeg(image, root.file("clamped.jpg"), c.clamped));
        // Comparing bytes, not just success, shows that the out-of-range quality was encoded
        // exactly as its clamped value.
        EXPECT_EQ(test::readBytes(root.file("asked.jpg")), test::readBytes(root.file("clamped.jpg")));
    }
    // The quality reaches the encoder: the lowest is far smaller than the highest.
    ASSERT_TRUE(saveJpeg(image, root.file("low.jpg"), 1));
    ASSERT_TRUE(saveJpeg(image, root.file("high.jpg"), 100));
    // Quality 1 must give less than half the bytes of quality 100.
    EXPECT_LT(test::readBytes(root.file("low.jpg")).size() * 2, test::readBytes(root.file("high.jpg")).size());
}

TEST_F(Saving, ANewSaveReplacesTheOldFileWhole) {
    const std::string path = root.file("frame.jpg");
    ASSERT_TRUE(savePng(test::makeImage(300, 200, {10, 20, 30}), path));
    // A larger PNG written first under the same name must leave no trace: the load sees only the
    // 5x4 JPEG.
    ASSERT_TRUE(saveJpeg(test::makeImage(5, 4, {200, 100, 50}), path));
    RgbImage loaded;
    ASSERT_TRUE(loadPicture(path, loaded));
    EXPECT_EQ(loaded.size(), (ImageSize{5, 4}));
    // JPEG loss on a flat colour is allowed up to 3 levels per channel.
    EXPECT_TRUE(test::near(loaded.at(2, 2), {200, 100, 50}, 3));
    EXPECT_EQ(test::folderEntries(root.path()), std::set<std::string>{"frame.jpg"});
}

}  // namespace
}  // namespace rotalux
