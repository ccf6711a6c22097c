// The project's GIF writer read back by an independent reader (the image library): LZW
// data across table resets, small code sizes, local tables, rectangles and transparency.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <random>
#include <vector>

#include "codecs/gif_writer.h"

namespace {

using rotalux::Rgb8;
using rotalux::codecs::GifFrameBlock;
using rotalux::codecs::GifWriter;

std::vector<Rgb8> greyRamp(int count) {
    std::vector<Rgb8> palette;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / std::max(1, count - 1));
        palette.push_back(Rgb8{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i % 7 * 30)});
    }
    return palette;
}

// The frames as shown one after the other (each drawn over the last), as RGB rows.
std::vector<std::vector<Rgb8>> decode(const std::vector<uint8_t>& bytes, size_t* count = nullptr) {
    Magick::Blob blob(bytes.data(), bytes.size());
    std::vector<Magick::Image> layers, frames;
    Magick::readImages(&layers, blob);
    if (count) *count = layers.size();
    Magick::coalesceImages(&frames, layers.begin(), layers.end());
    std::vector<std::vector<Rgb8>> out;
    for (Magick::Image& frame : frames) {
        std::vector<Rgb8> pixels(frame.columns() * frame.rows());
        frame.write(0, 0, frame.columns(), frame.rows(), "RGB", Magick::CharPixel, pixels.data());
        out.push_back(std::move(pixels));
    }
    return out;
}

TEST(GifWriterTest, FramesReadBackExactlyWithResetsLocalTablesAndTransparency) {
    constexpr int32_t kWidth = 300, kHeight = 200;
    const std::vector<Rgb8> global = greyRamp(256);
    // Random indexes fill the 4096-entry string table many times over.
    std::mt19937 random(7);
    std::vector<uint8_t> first(kWidth * kHeight);
    for (uint8_t& index : first) index = static_cast<uint8_t>(random() % 256);
    // Then a rectangle with a table of three colours (two-bit codes) and a transparent
    // entry, over which the first frame shows through.
    const std::vector<Rgb8> local = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    constexpr int32_t kX = 40, kY = 30, kW = 50, kH = 20;
    std::vector<uint8_t> second(kW * kH);
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i / 7 % 4);
    // And a long run of one value in a one-entry table.
    std::vector<uint8_t> third(kWidth * 3, 0);
    const std::vector<Rgb8> single = {{9, 8, 7}};

    std::vector<uint8_t> bytes;
    GifWriter writer(bytes, kWidth, kHeight, global, 0);
    ASSERT_TRUE(writer.addFrame({0, 0, kWidth, kHeight, first.data(), &global, -1, 20}));
    ASSERT_TRUE(writer.addFrame({kX, kY, kW, kH, second.data(), &local, 3, 30}));
    ASSERT_TRUE(writer.addFrame({0, kHeight - 3, kWidth, 3, third.data(), &single, -1, 40}));
    writer.finish();

    size_t layers = 0;
    const auto shown = decode(bytes, &layers);
    ASSERT_EQ(layers, 3u);
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(shown[0][i], global[first[i]]) << "pixel " << i;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y * kWidth + x);
            const bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
            const uint8_t index = inside ? second[static_cast<size_t>((y - kY) * kW + x - kX)] : 3;
            ASSERT_EQ(shown[1][i], index == 3 ? global[first[i]] : local[index]) << x << "," << y;
            ASSERT_EQ(shown[2][i], y >= kHeight - 3 ? single[0] : shown[1][i]) << x << "," << y;
        }
}

TEST(GifWriterTest, BlocksThatDoNotFitAreRefused) {
    const std::vector<Rgb8> palette = greyRamp(4);
    std::vector<uint8_t> indexes(100, 1);
    std::vector<uint8_t> bytes;
    GifWriter writer(bytes, 10, 10, palette, 0);
    const size_t header = bytes.size();
    struct Case {
        GifFrameBlock block;
        const char* what;
    } cases[] = {
        {{5, 0, 10, 10, indexes.data(), nullptr, -1, 0}, "past the right edge"},
        {{0, -1, 10, 10, indexes.data(), nullptr, -1, 0}, "above the top"},
        {{0, 0, 0, 10, indexes.data(), nullptr, -1, 0}, "empty"},
        {{0, 0, 10, 10, nullptr, nullptr, -1, 0}, "no pixels"},
    };
    for (const Case& c : cases) EXPECT_FALSE(writer.addFrame(c.block)) << c.what;
    indexes[55] = 9;  // beyond the four-entry global table
    EXPECT_FALSE(writer.addFrame({0, 0, 10, 10, indexes.data(), nullptr, -1, 0}));
    EXPECT_EQ(bytes.size(), header);
}

}  // namespace
