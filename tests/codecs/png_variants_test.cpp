/*
 * Writes small PNGs of each colour type and several bit depths through test::writePng, then checks
 * that loadPicture returns exactly the expected RGB for every pixel, with no tolerance. A second
 * test checks that each pass of an interlaced picture puts its pixels in the right places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "codecs/picture_codecs.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

using test::Bytes;
using test::PngFixture;

struct PngCase {
    std::string name;
    PngFixture fixture;
    std::vector<Rgb8> expected;  // row-major
};

// Transparency is composited over white; 16-bit samples are scaled with rounding.
std::vector<PngCase> pngCases() {
    // Worked values: Grey1 0b10100000 reads three one-bit pixels from the top bit, white, black,
    // white; Grey16 0x12FF is 4863 * 255 / 65535 = 18.9, rounded to 19; GreyAlpha 200 at alpha 51
    // gives 200 * 0.2 + 255 * 0.8 = 244; Rgba black at alpha 128 gives 255 * 127 / 255 = 127;
    // palette entry 0, made transparent, becomes white.
    return {
        {"Grey8", {3, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 128, 255}}},
         {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},
        {"Grey1", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0b10100000}}},
         {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}}},
        {"Grey16", {4, 1, PNG_COLOR_TYPE_GRAY, 16, {{0x00, 0x00, 0x12, 0xFF, 0x80, 0x80, 0xFF, 0xFF}}},
         {{0, 0, 0}, {19, 19, 19}, {128, 128, 128}, {255, 255, 255}}},
        {"GreyAlpha", {3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{100, 255, 0, 0, 200, 51}}},
         {{100, 100, 100}, {255, 255, 255}, {244, 244, 244}}},
        {"Palette", {3, 2, PNG_COLOR_TYPE_PALETTE, 8, {{2, 0, 1}, {1, 1, 0}},
                     {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, {}},
         {{70, 80, 90}, {10, 20, 30}, {40, 50, 60}, {40, 50, 60}, {40, 50, 60}, {10, 20, 30}}},
        {"PaletteWithTransparentEntry", {2, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x01}},
                                         {{10, 20, 30}, {40, 50, 60}}, {0}},
         {{255, 255, 255}, {40, 50, 60}}},
        {"Rgba", {3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{200, 100, 50, 255, 200, 100, 50, 0, 0, 0, 0, 128}}},
         {{200, 100, 50}, {255, 255, 255}, {127, 127, 127}}},
        {"Rgb16", {1, 1, PNG_COLOR_TYPE_RGB, 16, {{0xFF, 0xFF, 0x00, 0x00, 0x12, 0xFF}}}, {{255, 0, 19}}},
    };
}

class PngVariants : public ::testing::TestWithParam<PngCase> {
protected:
    test::TempDataRoot root;
};

TEST_P(PngVariants, LoadAsRgb) {
    const PngCase& c = GetParam();
    const std::string path = root.file("variant.png");
    ASSERT_TRUE(test::writePng(path, c.fixture));

    RgbImage loaded;
    auto result = codecs::loadPicture(path, loaded);
    ASSERT_TRUE(result) << result.message;
    ASSERT_EQ(loaded.size(), (ImageSize{c.fixture.width, c.fixture.height}));
    for (int32_t y = 0; y < loaded.height; ++y)
        for (int32_t x = 0; x < loaded.width; ++x) {
            // expected is row-major, so pixel (x, y) is entry y * width + x.
            Rgb8 expected = c.expected[static_cast<size_t>(y * loaded.width + x)];
            Rgb8 actual = loaded.at(x, y);
            EXPECT_EQ(actual, expected) << "pixel (" << x << ", " << y << ") is " << int(actual.red) << " "
                                        << int(actual.green) << " " << int(actual.blue);
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngVariants, ::testing::ValuesIn(pngCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PngInterlaced, EveryPassLandsOnItsPixels) {
    test::TempDataRoot root;
    // 9 x 9 is not a multiple of the 8 x 8 interlace block, so partly filled passes at the right
    // and bottom edges are covered.
    PngFixture fixture{9, 9, PNG_COLOR_TYPE_RGB, 8, {}};
    for (int y = 0; y < 9; ++y) {
        Bytes row;
        // Channels hold x * 20, y * 20 and x * y, so a misplaced pixel shows a different value;
        // the largest, 160, fits a byte.
        for (int x = 0; x < 9; ++x) row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), uint8_t(x * y)});
        fixture.rows.push_back(row);
    }
    fixture.interlaced = true;
    ASSERT_TRUE(test::writePng(root.file("interlaced.png"), fixture));

    RgbImage loaded;
    ASSERT_TRUE(codecs::loadPicture(root.file("interlaced.png"), loaded));
    ASSERT_EQ(loaded.size(), (ImageSize{9, 9}));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(loaded.at(x, y), (Rgb8{uint8_t(x * 20), uint8_t(y * 20), uint8_t(x * y)})) << x << ", " << y;
}

}  // namespace
}  // namespace rotalux
