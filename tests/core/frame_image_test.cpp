/*
 * Checks the pixel images of core/frame_image.h. RgbImage copies share one block through a share
 * counter, and the tests follow that count through copying, assignment, self-assignment and move.
 * resize keeps the block only when it is unshared and the size is unchanged. Further tests cover
 * 16-byte alignment and stride, copy() of whole images, rectangles and overlapping moves, its
 * refusal with one "bad copy" line on standard error, the greyOf weights, and the synthetic frame
 * helpers other tests rely on.
 */
#include "core/frame_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/synthetic_frames.h"

namespace rotalux {
namespace {

using test::addNoise;
using test::makeImage;
using test::sameImage;

// Codecs and kernels walk the members directly, so their order is part of the contract.
static_assert(offsetof(RgbImage, pixels) < offsetof(RgbImage, width));
static_assert(offsetof(RgbImage, width) < offsetof(RgbImage, height));
static_assert(offsetof(RgbImage, height) < offsetof(RgbImage, stride));
static_assert(offsetof(RgbImage, stride) < offsetof(RgbImage, copies));

RgbImage noisyImage(int32_t width, int32_t height, uint64_t seed) {
    // A mid-grey base with noise of 127 spreads each channel over nearly the whole byte range.
    RgbImage image = makeImage(width, height, {128, 128, 128});
    addNoise(image, seed, 127);
    return image;
}

// An independent copy, so later writes into the original cannot change it.
RgbImage duplicate(const RgbImage& image) {
    // Fills a newly made image pixel by pixel, since assigning would only share the block.
    RgbImage copied = makeImage(image.width, image.height, {});
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) copied.at(x, y) = image.at(x, y);
    return copied;
}

// An empty image has no block, no counter and zero width, height and stride.
void expectEmpty(const RgbImage& image) {
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.copies, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.stride, 0);
}

TEST(FrameImageSharing, CopyOutlivesItsSourceWithCounterOne) {
    RgbImage copy;
    const RgbImage expected = noisyImage(640, 480, 1);
    {
        RgbImage source = duplicate(expected);
        // Assignment shares the block, counting it twice; when source leaves the scope the count
        // falls to 1 and copy still holds valid pixels.
        copy = source;
        EXPECT_EQ(copy.pixels, source.pixels);
        EXPECT_EQ(copy.copies, source.copies);
        EXPECT_EQ(source.shareCount(), 2);
    }
    EXPECT_EQ(copy.shareCount(), 1);
    EXPECT_EQ(copy.size(), (ImageSize{640, 480}));
    EXPECT_TRUE(sameImage(expected, copy));
}

TEST(FrameImageSharing, AssignmentReleasesTheOldPixels) {
    RgbImage first(4, 4);
    RgbImage firstShare = first;
    RgbImage second(2, 2);
    RgbImage target = first;
    // first, firstShare and target hold the block: 3.
    EXPECT_EQ(first.shareCount(), 3);

    // Reassigning target drops its hold on first's block and adds one to second's.
    target = second;
    EXPECT_EQ(first.shareCount(), 2);
    EXPECT_EQ(second.shareCount(), 2);

    target = RgbImage();
    expectEmpty(target);
    EXPECT_EQ(second.shareCount(), 1);

    const RgbImage& self = firstShare;
    // Self-assignment through a reference must leave the count at 2 and the block in place.
    firstShare = self;
    EXPECT_EQ(firstShare.pixels, first.pixels);
    EXPECT_EQ(first.shareCount(), 2);

    // A move hands the hold over without counting, so the count stays 2 and the moved-from image
    // is empty.
    RgbImage moved = std::move(firstShare);
    expectEmpty(firstShare);
    EXPECT_EQ(moved.pixels, first.pixels);
    EXPECT_EQ(first.shareCount(), 2);
}

TEST(FrameImageResize, SameSizeOnSharedPixelsGivesAPrivateBlock) {
    RgbImage other = noisyImage(64, 48, 2);
    const RgbImage before = duplicate(other);
    const Rgb8* oldPixels = other.pixels;
    RgbImage image = other;

    // Even at the same size a shared image gets a private block, so writes through image cannot
    // reach other.
    image.resize(64, 48);
    EXPECT_NE(image.pixels, oldPixels);
    EXPECT_EQ(image.shareCount(), 1);
    EXPECT_EQ(image.stride, 64);
    image.at(0, 0) = {1, 2, 3};  // writing the new block must not reach the other sharer

    EXPECT_EQ(other.pixels, oldPixels);
    EXPECT_EQ(other.shareCount(), 1);
    EXPECT_TRUE(sameImage(before, other));
}

TEST(FrameImageResize, SameSizeOnUnsharedPixelsKeepsThem) {
    RgbImage image = noisyImage(64, 48, 3);
    const RgbImage before = duplicate(image);
    const Rgb8* oldPixels = image.pixels;

    // Unshared and unchanged in size, the block and its contents are kept.
    image.resize(64, 48);
    EXPECT_EQ(image.pixels, oldPixels);
    EXPECT_EQ(image.shareCount(), 1);
    EXPECT_TRUE(sameImage(before, image));
}

TEST(FrameImageResize, OtherSizeTakesAFreshBlock) {
    RgbImage image(64, 48);
    RgbImage other = image;
    // The new size detaches image; other keeps the 64 x 48 block alone.
    image.resize(30, 20);
    EXPECT_EQ(image.size(), (ImageSize{30, 20}));
    EXPECT_EQ(image.stride, 30);
    EXPECT_EQ(image.shareCount(), 1);
    EXPECT_EQ(other.shareCount(), 1);
    EXPECT_EQ(other.size(), (ImageSize{64, 48}));
}

TEST(FrameImageResize, ToNothingLeavesAnEmptyImage) {
    RgbImage empty;
    empty.resize(0, 0);
    expectEmpty(empty);

    // A zero or negative side empties the image and releases its share.
    for (ImageSize size : {ImageSize{0, 0}, ImageSize{0, 5}, ImageSize{5, 0}, ImageSize{-3, 4}}) {
        RgbImage image(8, 8);
        RgbImage other = image;
        image.resize(size.width, size.height);
        expectEmpty(image);
        EXPECT_EQ(other.shareCount(), 1);
    }
}

TEST(FrameImageMemory, BlocksAre16ByteAlignedWithStrideEqualToWidth) {
    // Sizes such as 3 x 1 (9 bytes) and 13 x 3 check that alignment does not depend on the row
    // length; stride counts pixels with no padding.
    for (ImageSize size : {ImageSize{1, 1}, ImageSize{3, 1}, ImageSize{5, 7}, ImageSize{13, 3}, ImageSize{640, 480}}) {
        RgbImage colour(size.width, size.height);
        ByteImage grey(size.width, size.height);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(colour.pixels) % 16, 0u) << size.width << " x " << size.height;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grey.pixels) % 16, 0u) << size.width << " x " << size.height;
        EXPECT_EQ(colour.stride, size.width);
        EXPECT_EQ(grey.stride, size.width);
        EXPECT_EQ(colour.shareCount(), 1);
    }
}

TEST(FrameImageCopy, WholeImageCopiesEveryByteIntoTheTargetsOwnBlock) {
    const RgbImage source = noisyImage(37, 23, 4);
    RgbImage target = makeImage(37, 23, {9, 9, 9});
    const Rgb8* targetPixels = target.pixels;

    // The target keeps its own block and receives the bytes; the source count of 1 shows no
    // sharing.
    EXPECT_TRUE(copy(source, target));
    EXPECT_EQ(target.pixels, targetPixels);
    EXPECT_EQ(source.shareCount(), 1);
    EXPECT_TRUE(sameImage(source, target));
}

struct RectangleCase {
    const char* name;
    ImageSize sourceSize;
    ImageSize targetSize;
    ImageSize rect;
    ImagePoint from;
    ImagePoint to;
};

// Pixels inside the target rectangle come from the source, all others stay as they were.
RgbImage expectedCopy(const RgbImage& source, const RgbImage& target, const RectangleCase& c) {
    RgbImage expected = duplicate(target);
    for (int32_t y = 0; y < c.rect.height; ++y)
        for (int32_t x = 0; x < c.rect.width; ++x)
            expected.at(c.to.x + x, c.to.y + y) = source.at(c.from.x + x, c.from.y + y);
    return expected;
}

TEST(FrameImageCopy, RectanglesLandWhereAsked) {
    // The empty rectangle starts at (6, 6) on a 6 x 6 source, so an origin on the far edge is
    // accepted when nothing is copied.
    const RectangleCase cases[] = {
        {"1 x 1 at the bottom-right corners", {8, 6}, {5, 4}, {1, 1}, {7, 5}, {4, 3}},
        {"rows of different widths", {17, 9}, {11, 13}, {6, 5}, {3, 2}, {4, 7}},
        {"whole source into a larger target", {5, 4}, {9, 9}, {5, 4}, {0, 0}, {4, 5}},
        {"full width rows", {12, 10}, {12, 10}, {12, 3}, {0, 7}, {0, 0}},
        {"empty rectangle", {6, 6}, {6, 6}, {0, 0}, {6, 6}, {0, 0}},
    };
    uint64_t seed = 10;
    for (const auto& c : cases) {
        const RgbImage source = noisyImage(c.sourceSize.width, c.sourceSize.height, ++seed);
        RgbImage target = noisyImage(c.targetSize.width, c.targetSize.height, ++seed);
        const RgbImage expected = expectedCopy(source, target, c);

        EXPECT_TRUE(copy(source, target, c.rect, c.from, c.to)) << c.name;
        EXPECT_TRUE(sameImage(expected, target)) << c.name;
    }
}

TEST(FrameImageCopy, MovingARectangleWithinOneBlockKeepsTheSourceRows) {
    const RectangleCase cases[] = {
        {"down", {10, 10}, {10, 10}, {6, 7}, {1, 0}, {2, 3}},
        {"up", {10, 10}, {10, 10}, {6, 7}, {2, 3}, {1, 0}},
        {"sideways", {10, 10}, {10, 10}, {6, 4}, {0, 2}, {3, 2}},
    };
    for (const auto& c : cases) {
        RgbImage image = noisyImage(10, 10, 20);
        const RgbImage before = duplicate(image);
        const RgbImage expected = expectedCopy(before, before, c);
        // image and share use one block, so source and target rows overlap; expected comes from an
        // untouched duplicate, so copy() must act as if it read every source row before writing
        // any.
        RgbImage share = image;

        EXPECT_TRUE(copy(image, share, c.rect, c.from, c.to)) << c.name;
        EXPECT_TRUE(sameImage(expected, image)) << c.name;
    }
}

struct RefusedCase {
    const char* name;
    ImageSize sourceSize;
    ImageSize targetSize;
    ImageSize rect;
    ImagePoint from;
    ImagePoint to;
    std::string line;
};

// Each line gives source size, target size, rectangle size, source origin and target origin;
// kWholeImage prints as the source size, [10 8].
const RefusedCase kRefused[] = {
    {"one pixel too wide", {10, 8}, {10, 8}, {11, 8}, {0, 0}, {0, 0},
     "bad copy: [10 8] [10 8] [11 8] [0 0] [0 0]\n"},
    {"one pixel too tall in the target", {10, 8}, {10, 6}, {4, 3}, {0, 0}, {2, 4},
     "bad copy: [10 8] [10 6] [4 3] [0 0] [2 4]\n"},
    {"past the source's right edge", {10, 8}, {20, 20}, {4, 4}, {7, 0}, {0, 0},
     "bad copy: [10 8] [20 20] [4 4] [7 0] [0 0]\n"},
    {"negative source origin", {10, 8}, {10, 8}, {2, 2}, {-1, 0}, {0, 0},
     "bad copy: [10 8] [10 8] [2 2] [-1 0] [0 0]\n"},
    {"negative target origin", {10, 8}, {10, 8}, {2, 2}, {0, 0}, {3, -2},
     "bad copy: [10 8] [10 8] [2 2] [0 0] [3 -2]\n"},
    {"negative size", {10, 8}, {10, 8}, {-2, 3}, {5, 5}, {5, 5},
     "bad copy: [10 8] [10 8] [-2 3] [5 5] [5 5]\n"},
    {"whole source into a smaller target", {10, 8}, {10, 7}, kWholeImage, {0, 0}, {0, 0},
     "bad copy: [10 8] [10 7] [10 8] [0 0] [0 0]\n"},
    {"into an empty target", {2, 2}, {0, 0}, {1, 1}, {0, 0}, {0, 0},
     "bad copy: [2 2] [0 0] [1 1] [0 0] [0 0]\n"},
};

TEST(FrameImageCopy, RefusesRectanglesOutsideEitherImage) {
    for (const auto& c : kRefused) {
        const RgbImage source = noisyImage(c.sourceSize.width, c.sourceSize.height, 30);
        RgbImage target = noisyImage(c.targetSize.width, c.targetSize.height, 31);
        const RgbImage before = duplicate(target);

        ::testing::internal::CaptureStderr();
        const bool copied = copy(source, target, c.rect, c.from, c.to);
        const std::string written = ::testing::internal::GetCapturedStderr();

        EXPECT_FALSE(copied) << c.name;
        EXPECT_EQ(written, c.line) << c.name;
        // A refused copy must leave the target exactly as it was, not partly written.
        EXPECT_TRUE(sameImage(before, target)) << c.name;
    }
}

TEST(FrameImageCopy, GreyCopyRefusesLikeTheColourCopy) {
    const RgbImage source = noisyImage(10, 8, 40);
    ByteImage target = test::makeByteImage(10, 8, 77);

    ::testing::internal::CaptureStderr();
    // With only a rectangle given, both origins print as [0 0].
    EXPECT_FALSE(copy(source, target, {11, 8}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bad copy: [10 8] [10 8] [11 8] [0 0] [0 0]\n");
    EXPECT_TRUE(sameImage(test::makeByteImage(10, 8, 77), target));
}

TEST(FrameImageGrey, PrimaryColours) {
    struct {
        Rgb8 colour;
        uint8_t grey;
    } const cases[] = {
        {{255, 255, 255}, 255}, {{255, 0, 0}, 76}, {{0, 255, 0}, 149}, {{0, 0, 255}, 29}, {{0, 0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(greyOf(c.colour), c.grey) << +c.colour.red << " " << +c.colour.green << " " << +c.colour.blue;
}

// Every product and sum here is exact in double, so truncating it is the reference.
uint8_t referenceGrey(int red, int green, int blue) {
    // The weights are 19595 / 65536, 38470 / 65536 and 7471 / 65536, so for 8-bit inputs double
    // holds each product and the sum without rounding.
    return static_cast<uint8_t>(
        std::trunc(0.2989959716796875 * red + 0.587005615234375 * green + 0.1139984130859375 * blue));
}

TEST(FrameImageGrey, MatchesTheRealValuedFormulaWithTruncation) {
    int mismatches = 0;
    // Steps of 3 from 0 reach 255 exactly: 86 values per channel, 636,056 colours; only the first
    // five mismatches are reported.
    for (int red = 0; red <= 255; red += 3)
        for (int green = 0; green <= 255; green += 3)
            for (int blue = 0; blue <= 255; blue += 3) {
                const Rgb8 colour{static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
                if (greyOf(colour) != referenceGrey(red, green, blue) && ++mismatches <= 5)
                    ADD_FAILURE() << red << " " << green << " " << blue;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(FrameImageGrey, CopyConvertsEveryPixelOfTheRectangle) {
    const RgbImage source = noisyImage(9, 7, 50);
    ByteImage target = test::makeByteImage(12, 10, 5);
    const ImageSize rect{6, 4};
    const ImagePoint from{3, 3};
    const ImagePoint to{1, 2};

    // Pixels outside the 6 x 4 rectangle must keep the background value 5.
    ASSERT_TRUE(copy(source, target, rect, from, to));
    ByteImage expected = test::makeByteImage(12, 10, 5);
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x) {
            const Rgb8 p = source.at(from.x + x, from.y + y);
            expected.at(to.x + x, to.y + y) = referenceGrey(p.red, p.green, p.blue);
        }
    EXPECT_TRUE(sameImage(expected, target));
}

// The helpers other tests build their pictures with.
TEST(SyntheticFrames, FillRectClipsToTheImage) {
    const Rgb8 background{1, 2, 3};
    const Rgb8 colour{200, 100, 50};
    const struct {
        ImagePoint origin;
        ImageSize size;
    } rects[] = {{{-3, -2}, {5, 4}}, {{6, 5}, {10, 10}}, {{-20, 2}, {100, 1}}, {{9, 9}, {3, 3}}, {{2, 2}, {0, 4}}};
    for (const auto& r : rects) {
        RgbImage image = makeImage(8, 6, background);
        test::fillRect(image, r.origin, r.size, colour);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x >= r.origin.x && x < r.origin.x + r.size.width && y >= r.origin.y &&
                                    y < r.origin.y + r.size.height;
                EXPECT_EQ(image.at(x, y), inside ? colour : background) << x << ", " << y;
            }
    }
}

TEST(SyntheticFrames, NoiseIsRepeatableAndBounded) {
    const RgbImage plain = makeImage(16, 16, {250, 128, 3});
    RgbImage first = duplicate(plain);
    RgbImage again = duplicate(plain);
    RgbImage other = duplicate(plain);
    addNoise(first, 7, 10);
    addNoise(again, 7, 10);
    addNoise(other, 8, 10);

    // The same seed must give the same noise, and another seed different noise.
    EXPECT_TRUE(sameImage(first, again));
    EXPECT_FALSE(sameImage(first, other));
    EXPECT_FALSE(sameImage(plain, first));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const Rgb8 p = first.at(x, y);
            // Red starts at 250 and blue at 3, so with amplitude 10 these bounds show results are
            // clamped to the byte range: wrapping would give red near 4 or blue near 249.
            EXPECT_GE(p.red, 240);
            EXPECT_NEAR(p.green, 128, 10);
            EXPECT_LE(p.blue, 13);
        }
}

TEST(SyntheticFrames, SameImageNamesTheFirstDifference) {
    const RgbImage a = makeImage(4, 3, {0, 0, 0});
    RgbImage b = duplicate(a);
    EXPECT_TRUE(sameImage(a, b));
    b.at(2, 1) = {5, 6, 7};
    const auto result = sameImage(a, b);
    EXPECT_FALSE(result);
    EXPECT_STREQ(result.message(), "pixel (2, 1) is (5, 6, 7), expected (0, 0, 0)");
    // Swapped sides fail too, though both hold 12 pixels.
    EXPECT_FALSE(sameImage(a, makeImage(3, 4, {0, 0, 0})));
}

}  // namespace
}  // namespace rotalux
