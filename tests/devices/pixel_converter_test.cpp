/*
 * Feeds PixelConverter::convert frames built in memory: YUYV from encodeYuyv, JPEG written by
 * saveJpeg to a temporary file and read back, and raw packed bytes. Results are judged by sampling
 * each quadrant's centre within a colour tolerance. Failure cases check that convert returns
 * false, that lastError is filled in, and that the same converter still converts a good frame
 * afterwards. convertiblePixelFormats ties the capture layer's negotiable formats to what the
 * converter accepts.
 */
#include "devices/v4l2/pixel_converter.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "codecs/picture_codecs.h"
#include "fake_v4l2.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace Vortiq {
namespace {

using rotalux::Rgb8;
using rotalux::RgbImage;
using test::nearColour;

constexpr Rgb8 kRed{220, 30, 40};
constexpr Rgb8 kGreen{40, 200, 60};
constexpr Rgb8 kBlue{30, 50, 210};
constexpr Rgb8 kWhite{240, 240, 240};

// Four quadrants: red, green on top, blue, white below; mixing up rows or channels shows.
RgbImage quadrants(int32_t width, int32_t height) {
    // White base with three quadrants painted over it; with even sizes each quadrant is exactly a
    // quarter.
    RgbImage image = rotalux::test::makeImage(width, height, kWhite);
    rotalux::test::fillRect(image, {0, 0}, {width / 2, height / 2}, kRed);
    rotalux::test::fillRect(image, {width / 2, 0}, {width / 2, height / 2}, kGreen);
    rotalux::test::fillRect(image, {0, height / 2}, {width / 2, height / 2}, kBlue);
    return image;
}

void expectQuadrants(const RgbImage& image, int tolerance) {
    int32_t w = image.width, h = image.height;
    // Samples the centre of each quadrant, away from the borders where chroma sharing or JPEG
    // blurs colours; for 8x4 that is (2,1), (6,1), (2,3) and (6,3).
    EXPECT_TRUE(nearColour(kRed, image.at(w / 4, h / 4), tolerance)) << "top left";
    EXPECT_TRUE(nearColour(kGreen, image.at(3 * w / 4, h / 4), tolerance)) << "top right";
    EXPECT_TRUE(nearColour(kBlue, image.at(w / 4, 3 * h / 4), tolerance)) << "bottom left";
    EXPECT_TRUE(nearColour(kWhite, image.at(3 * w / 4, 3 * h / 4), tolerance)) << "bottom right";
}

// Returns an empty vector if saving fails; the EXPECT only records the failure.
std::vector<uint8_t> jpegBytes(const RgbImage& image, const std::string& path) {
    EXPECT_TRUE(rotalux::codecs::saveJpeg(image, path, 95));
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PixelConverterTest, YuyvFrameComesOutRgbTopRowFirst) {
    RgbImage picture = quadrants(8, 4);
    std::vector<uint8_t> yuyv = test::encodeYuyv(picture);
    PixelConverter converter;
    ASSERT_TRUE(converter.valid());
    RgbImage out(8, 4);
    StreamFormat format{V4L2_PIX_FMT_YUYV, 8, 4, 16, static_cast<uint32_t>(yuyv.size())};
    ASSERT_TRUE(converter.convert(format, yuyv.data(), yuyv.size(), out)) << converter.lastError();
    // The camera's chroma coefficients are rounded; a channel swap or flip is off by >100.
    expectQuadrants(out, 24);
}

TEST(PixelConverterTest, MjpegFrameIsDecoded) {
    rotalux::test::TempDataRoot root;
    std::vector<uint8_t> jpeg = jpegBytes(quadrants(64, 32), root.file("frame.jpg"));
    ASSERT_FALSE(jpeg.empty());
    PixelConverter converter;
    RgbImage out(64, 32);
    StreamFormat format{V4L2_PIX_FMT_MJPEG, 64, 32, 0, static_cast<uint32_t>(jpeg.size())};
    ASSERT_TRUE(converter.convert(format, jpeg.data(), jpeg.size(), out)) << converter.lastError();
    expectQuadrants(out, 12);
}

// Every format the capture layer may negotiate must really convert, or a camera offering
// only that format would deliver nothing.
TEST(PixelConverterTest, EveryNegotiatedFormatConverts) {
    rotalux::test::TempDataRoot root;
    const int32_t width = 16, height = 16;
    RgbImage grey = rotalux::test::makeImage(width, height, {128, 128, 128});
    std::vector<uint8_t> jpeg = jpegBytes(grey, root.file("grey.jpg"));
    PixelConverter converter;
    for (uint32_t pixelFormat : convertiblePixelFormats()) {
        // Compressed formats get the JPEG; the others get three bytes of 128 per pixel, 768 bytes
        // at 16x16, with bytesPerLine left 0.
        std::vector<uint8_t> frame = isCompressed(pixelFormat) ? jpeg : std::vector<uint8_t>(width * height * 3, 128);
        StreamFormat format{pixelFormat, width, height, 0, static_cast<uint32_t>(frame.size())};
        RgbImage out(width, height);
        EXPECT_TRUE(converter.convert(format, frame.data(), frame.size(), out))
            << fourccText(pixelFormat) << ": " << converter.lastError();
    }
}

TEST(PixelConverterTest, PackedRgbFormatsKeepTheirChannelOrder) {
    // Two pixels; as RGB24 the first is (10, 20, 30), while BGR24 reverses it to (30, 20, 10).
    const uint8_t bytes[] = {10, 20, 30, 40, 50, 60};
    struct Case {
        uint32_t pixelFormat;
        Rgb8 first;
    };
    for (Case c : {Case{V4L2_PIX_FMT_RGB24, {10, 20, 30}}, Case{V4L2_PIX_FMT_BGR24, {30, 20, 10}}}) {
        PixelConverter converter;
        RgbImage out(2, 1);
        ASSERT_TRUE(converter.convert({c.pixelFormat, 2, 1, 6, 6}, bytes, sizeof bytes, out)) << converter.lastError();
        EXPECT_EQ(out.at(0, 0), c.first) << fourccText(c.pixelFormat);
    }
}

TEST(PixelConverterTest, DamagedFramesAreRefused) {
    rotalux::test::TempDataRoot root;
    std::vector<uint8_t> jpeg = jpegBytes(quadrants(64, 32), root.file("frame.jpg"));
    std::vector<uint8_t> yuyv = test::encodeYuyv(quadrants(8, 4));
    std::vector<uint8_t> garbage(500, 0x5a);
    struct Case {
        const char* what;
        StreamFormat format;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"short YUYV", {V4L2_PIX_FMT_YUYV, 8, 4, 16, 64}, {yuyv.begin(), yuyv.begin() + 40}},
        {"cut JPEG", {V4L2_PIX_FMT_MJPEG, 64, 32, 0, 0}, {jpeg.begin(), jpeg.begin() + jpeg.size() / 3}},
        {"JPEG of another size", {V4L2_PIX_FMT_MJPEG, 32, 32, 0, 0}, jpeg},
        {"not a JPEG", {V4L2_PIX_FMT_MJPEG, 64, 32, 0, 0}, garbage},
        {"empty JPEG", {V4L2_PIX_FMT_MJPEG, 64, 32, 0, 0}, {}},
    };
    PixelConverter converter;
    for (const Case& c : cases) {
        RgbImage out(c.format.width, c.format.height);
        // The empty case still passes a non-null pointer, with size 0.
        const uint8_t* data = c.bytes.empty() ? garbage.data() : c.bytes.data();
        EXPECT_FALSE(converter.convert(c.format, data, c.bytes.size(), out)) << c.what;
        EXPECT_FALSE(converter.lastError().empty()) << c.what;
    }
    // The converter still works after refusing.
    RgbImage out(8, 4);
    // The same converter accepts a good frame after five refusals.
    EXPECT_TRUE(converter.convert({V4L2_PIX_FMT_YUYV, 8, 4, 16, 64}, yuyv.data(), yuyv.size(), out));
}

TEST(PixelConverterTest, TargetOfAnotherSizeIsRefused) {
    std::vector<uint8_t> yuyv = test::encodeYuyv(quadrants(8, 4));
    PixelConverter converter;
    RgbImage tooSmall(4, 4);
    // The 8x4 frame does not fit a 4x4 target.
    EXPECT_FALSE(converter.convert({V4L2_PIX_FMT_YUYV, 8, 4, 16, 64}, yuyv.data(), yuyv.size(), tooSmall));
}

}  // namespace
}  // namespace Vortiq
