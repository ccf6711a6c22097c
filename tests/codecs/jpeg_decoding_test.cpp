/*
 * Checks that JPEG pictures load upright, at the right size and with the right colours. Most tests
 * save a four-colour quadrant picture with saveJpeg, patch its bytes with test helpers (an EXIF
 * orientation tag, a broken directory offset, a missing end marker, repeated scans) and load it
 * back. Results are judged by the colours at the quadrant centres, not by exact pixels.
 * writeRawJpeg drives libjpeg directly for greyscale, CMYK and progressive files. The
 * parameterised suites vary the orientation tag and the minimum size passed to loadJpegScaled.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codec_fixtures.h"
#include "codecs/picture_codecs.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

using codecs::loadJpegScaled;
using codecs::loadPicture;
using codecs::saveJpeg;

// Each pair of these colours differs by 255 in at least one channel, so JPEG loss stays inside the
// tolerance of 40 while a wrong quadrant does not.
constexpr Rgb8 kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// Stored quadrants: red top left, green top right, blue bottom left, yellow bottom right.
RgbImage quadrants(int32_t width, int32_t height) {
    RgbImage image = test::makeImage(width, height, kRed);
    // The second point is a size, not a corner; fillRect clips it, so each fill runs to the image
    // edge. For 64 x 32, green covers x 32..63 and y 0..15.
    test::fillRect(image, {width / 2, 0}, {width, height / 2}, kGreen);
    test::fillRect(image, {0, height / 2}, {width / 2, height}, kBlue);
    test::fillRect(image, {width / 2, height / 2}, {width, height}, kYellow);
    return image;
}

// Colours at the centres of the top-left, top-right, bottom-left and bottom-right quadrants.
::testing::AssertionResult hasQuadrants(const RgbImage& image, std::vector<Rgb8> expected) {
    const int32_t w = image.width, h = image.height;
    // Centres sit a quarter of a side from the edges, away from the colour borders that JPEG
    // blurs: for 64 x 32 they are (16, 8), (48, 8), (16, 24) and (48, 24).
    const ImagePoint centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i) {
        Rgb8 actual = image.at(centres[i].x, centres[i].y);
        // expected must hold four colours, in the same order as centres.
        if (!test::near(actual, expected[static_cast<size_t>(i)], 40))
            return ::testing::AssertionFailure() << "quadrant " << i << " is " << int(actual.red) << " "
                                                 << int(actual.green) << " " << int(actual.blue);
    }
    return ::testing::AssertionSuccess();
}

class JpegDecoding : public ::testing::Test {
protected:
    // Always writes stored.jpg, so each call replaces the previous file. Orientation 1 leaves the
    // saved bytes alone; any other value is spliced in as an EXIF tag in the chosen byte order.
    std::string saveQuadrants(int32_t width, int32_t height, uint16_t orientation = 1, bool bigEndian = false) {
        const std::string path = root.file("stored.jpg");
        EXPECT_TRUE(saveJpeg(quadrants(width, height), path, 90));
        if (orientation != 1) test::writeBytes(path, test::withExifOrientation(test::readBytes(path), orientation, bigEndian));
        return path;
    }

    test::TempDataRoot root;
};

struct OrientationCase {
    uint16_t orientation;
    bool bigEndian;
    // True when the upright picture's sides are swapped from the stored 64 x 32, as for tags 5 to
    // 8.
    bool sidesSwapped;
    std::vector<Rgb8> upright;  // top left, top right, bottom left, bottom right
};

class JpegOrientation : public JpegDecoding, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(JpegOrientation, PictureStandsUpright) {
    const OrientationCase& c = GetParam();
    const std::string path = saveQuadrants(64, 32, c.orientation, c.bigEndian);
    RgbImage loaded;
    auto result = loadPicture(path, loaded);
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ(loaded.size(), c.sidesSwapped ? (ImageSize{32, 64}) : (ImageSize{64, 32}));
    EXPECT_TRUE(hasQuadrants(loaded, c.upright));
}

// Each row lists what the upright picture shows. Tag 3 turns it half round, so yellow, stored
// bottom right, ends top left. Tag 9 is outside the defined values 1 to 8 and must load as stored.
// Tags 2, 3, 5 and 6 appear with a big-endian tag, and 3 and 6 with both byte orders.
INSTANTIATE_TEST_SUITE_P(
    ExifTags, JpegOrientation,
    ::testing::Values(OrientationCase{1, false, false, {kRed, kGreen, kBlue, kYellow}},
                      OrientationCase{2, true, false, {kGreen, kRed, kYellow, kBlue}},
                      OrientationCase{3, false, false, {kYellow, kBlue, kGreen, kRed}},
                      OrientationCase{3, true, false, {kYellow, kBlue, kGreen, kRed}},
                      OrientationCase{4, false, false, {kBlue, kYellow, kRed, kGreen}},
                      OrientationCase{5, true, true, {kRed, kBlue, kGreen, kYellow}},
                      OrientationCase{6, false, true, {kBlue, kRed, kYellow, kGreen}},
                      OrientationCase{6, true, true, {kBlue, kRed, kYellow, kGreen}},
                      OrientationCase{7, false, true, {kYellow, kGreen, kBlue, kRed}},
                      OrientationCase{8, false, true, {kGreen, kYellow, kRed, kBlue}},
                      OrientationCase{9, false, false, {kRed, kGreen, kBlue, kYellow}}),
    [](const auto& info) {
        return "Orientation" + std::to_string(info.param.orientation) + (info.param.bigEndian ? "BigEndian" : "");
    });

// Tag 6 would swap the sides, so a result of the stored 64 x 32 shows the bad offset made the
// loader skip the tag rather than fail.
TEST_F(JpegDecoding, ExifPointingOutsideItsBlockIsIgnored) {
    const std::string path = saveQuadrants(64, 32, 6);
    test::Bytes bytes = test::readBytes(path);
    // The first directory's offset: after the start marker, the APP1 header, "Exif\0\0" and
    // the byte order and magic number.
    for (size_t i = 16; i < 20; ++i) bytes[i] = 0xFF;
    test::writeBytes(path, bytes);

    RgbImage loaded;
    ASSERT_TRUE(loadPicture(path, loaded));
    EXPECT_EQ(loaded.size(), (ImageSize{64, 32}));
    EXPECT_TRUE(hasQuadrants(loaded, {kRed, kGreen, kBlue, kYellow}));
}

// The noise gives real entropy data, so losing the end marker must not cost any rows.
TEST_F(JpegDecoding, AFileLackingOnlyItsEndMarkerStillLoads) {
    RgbImage original = test::makeImage(48, 40, {90, 140, 190});
    test::addNoise(original, 5, 60);
    ASSERT_TRUE(saveJpeg(original, root.file("whole.jpg")));
    test::Bytes bytes = test::readBytes(root.file("whole.jpg"));
    // The last byte must be the end marker's code, so the erase removes exactly its two bytes.
    ASSERT_EQ(bytes[bytes.size() - 1], 0xD9);
    bytes.erase(bytes.end() - 2, bytes.end());
    test::writeBytes(root.file("no_end.jpg"), bytes);

    RgbImage whole, withoutEnd;
    ASSERT_TRUE(loadPicture(root.file("whole.jpg"), whole));
    auto result = loadPicture(root.file("no_end.jpg"), withoutEnd);
    ASSERT_TRUE(result) << result.message;
    EXPECT_TRUE(test::sameImage(whole, withoutEnd));
}

// Writes samples straight with libjpeg, for colour layouts the codecs never write.
void writeRawJpeg(const std::string& path, int width, int height, J_COLOR_SPACE space, int components,
                  const std::vector<uint8_t>& samples, bool progressive = false) {
    jpeg_compress_struct info{};
    // jpeg_std_error installs libjpeg's default handlers, which end the process on a fatal error
    // instead of returning.
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // jpeg_set_defaults picks the file's colour space from in_color_space, so it must follow the
    // fields above, and progression must be set after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        // Rows are packed without padding: row y starts at y * width * components.
        auto row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(y * width * components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

TEST_F(JpegDecoding, GreyAndCmykPicturesComeBackAsRgb) {
    writeRawJpeg(root.file("grey.jpg"), 16, 8, JCS_GRAYSCALE, 1, std::vector<uint8_t>(16 * 8, 77));
    // libjpeg marks CMYK with the Adobe marker, whose convention stores 255 for "no ink".
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 16 * 8; ++i) {
        // i % 16 is the column, as each row holds 16 pixels; columns 0 to 7 get the first colour.
        bool left = i % 16 < 8;
        cmyk.insert(cmyk.end(), left ? std::initializer_list<uint8_t>{255, 0, 0, 255}     // magenta + yellow ink
                                     : std::initializer_list<uint8_t>{255, 255, 255, 128}); // half black
    }
    writeRawJpeg(root.file("cmyk.jpg"), 16, 8, JCS_CMYK, 4, cmyk);

    RgbImage grey, colour;
    auto result = loadPicture(root.file("grey.jpg"), grey);
    ASSERT_TRUE(result) << result.message;
    EXPECT_TRUE(test::near(grey.at(5, 5), {77, 77, 77}, 2));
    result = loadPicture(root.file("cmyk.jpg"), colour);
    ASSERT_TRUE(result) << result.message;
    ASSERT_EQ(colour.size(), (ImageSize{16, 8}));
    // Under the inverted convention the left half has full magenta and yellow and no cyan or
    // black, which is red; the right half has black ink of 255 - 128 = 127, leaving 128 per
    // channel.
    EXPECT_TRUE(test::near(colour.at(2, 4), {255, 0, 0}, 6));
    EXPECT_TRUE(test::near(colour.at(13, 4), {128, 128, 128}, 6));
}

TEST_F(JpegDecoding, AFileOfEndlessScansIsRefusedInsteadOfDecodedForMinutes) {
    std::vector<uint8_t> grey(64 * 64);
    // i * 7 wraps modulo 256, giving a fast repeating ramp with energy in the AC bands.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);
    writeRawJpeg(root.file("progressive.jpg"), 64, 64, JCS_GRAYSCALE, 1, grey, true);
    test::Bytes bytes = test::readBytes(root.file("progressive.jpg"));
    RgbImage loaded;
    // The unaltered file must load, so a later refusal comes from the repeated scans alone.
    ASSERT_TRUE(loadPicture(root.file("progressive.jpg"), loaded));

    // Repeat the second scan (a first pass over some AC bands, which decodes the same way each
    // time) with its Huffman table until the file holds far more scans than any encoder writes.
    std::vector<size_t> markers;
    // Collect segment markers after the start marker: 0xFF followed by 0 is a stuffed data byte,
    // and 0xD0 to 0xD7 are restart markers.
    for (size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] != 0 && (bytes[i + 1] < 0xD0 || bytes[i + 1] > 0xD7)) markers.push_back(i);
    size_t scans = 0, from = 0, to = 0;
    // from ends at the last Huffman table before the second scan header, and to at the marker
    // after that scan, so the slice holds table, header and entropy data.
    for (size_t m = 0; m < markers.size() && !to; ++m) {
        if (bytes[markers[m] + 1] == 0xC4) from = markers[m];
        if (bytes[markers[m] + 1] == 0xDA && ++scans == 2) to = markers[m + 1];
    }
    ASSERT_NE(to, 0u);
    const test::Bytes scan(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(to));
    // Drop the end marker, append 1500 copies, then restore the marker.
    test::Bytes endless(bytes.begin(), bytes.end() - 2);
    for (int i = 0; i < 1500; ++i) endless.insert(endless.end(), scan.begin(), scan.end());
    endless.insert(endless.end(), {0xFF, 0xD9});

    auto result = codecs::loadPictureFromMemory(endless.data(), endless.size(), loaded);
    EXPECT_EQ(result.error, codecs::LoadError::damaged) << result.message;
}

struct ScaleCase {
    ImageSize stored;
    uint16_t orientation;
    // Minimum sides of the upright picture, after the orientation tag is applied.
    ImageSize minimum;
    ImageSize expected;
};

class JpegScaling : public JpegDecoding, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(JpegScaling, PicksTheStrongestReductionThatStillCoversTheMinimum) {
    const ScaleCase& c = GetParam();
    const std::string path = saveQuadrants(c.stored.width, c.stored.height, c.orientation);
    RgbImage loaded;
    auto result = loadJpegScaled(path, c.minimum.width, c.minimum.height, loaded);
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ(loaded.size(), c.expected);
    // Only untagged pictures keep the stored quadrant order.
    if (c.orientation == 1) {
        EXPECT_TRUE(hasQuadrants(loaded, {kRed, kGreen, kBlue, kYellow}));
    }
}

// 800 x 600 at an eighth is 100 x 75, so 101 wide forces a quarter. 801 / 8 = 100.125 rounds up to
// 101. Tag 6 stands the picture as 600 x 800, so a minimum of 100 x 100 fails the eighth's width
// of 75 and gets a quarter, 150 x 200.
INSTANTIATE_TEST_SUITE_P(
    Minimums, JpegScaling,
    ::testing::Values(ScaleCase{{800, 600}, 1, {100, 75}, {100, 75}},   // an eighth
                      ScaleCase{{800, 600}, 1, {101, 75}, {200, 150}},  // a quarter
                      ScaleCase{{800, 600}, 1, {100, 151}, {400, 300}}, // a half
                      ScaleCase{{800, 600}, 1, {401, 1}, {800, 600}},   // full size
                      ScaleCase{{800, 600}, 1, {2000, 2000}, {800, 600}},
                      ScaleCase{{800, 600}, 1, {0, 0}, {100, 75}},
                      ScaleCase{{801, 601}, 1, {101, 76}, {101, 76}},   // sides round up
                      ScaleCase{{800, 600}, 6, {75, 100}, {75, 100}},   // minimum of the upright picture
                      ScaleCase{{800, 600}, 6, {100, 100}, {150, 200}}));

}  // namespace
}  // namespace rotalux
