/*
 * Builds test pictures by filling whole images or clipped rectangles, perturbs them with noise
 * from a seeded pseudo-random sequence, and compares two images pixel by pixel. Noise draws three
 * numbers per pixel from one state that nextRandom advances, in row order and red, green, blue
 * within a pixel, so the same seed and image size give the same result. The RGB and byte
 * comparisons share one template, so both report a difference in the same words.
 */
#include "support/synthetic_frames.h"

#include <algorithm>
#include <string>

namespace rotalux::test {
namespace {

// splitmix64: tiny and fully specified, unlike the standard distributions whose output
// differs between library implementations.
uint64_t nextRandom(uint64_t& state) {
    // The state moves by a fixed step on each call and the result is a mix of the new state, so
    // the caller must keep the same state variable across calls.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint8_t jitter(uint8_t value, uint64_t& state, int amplitude) {
    // span counts the values in [-amplitude, amplitude]; amplitude 3 gives 7 offsets, -3 to 3.
    const int span = 2 * amplitude + 1;
    const int offset = static_cast<int>(nextRandom(state) % static_cast<uint64_t>(span)) - amplitude;
    // The sum is an int, so 250 + 7 = 257 is clamped to 255 instead of wrapping to 1.
    return static_cast<uint8_t>(std::clamp(value + offset, 0, 255));
}

template <typename P>
void fillAll(FrameImage<P>& image, P value) {
    // Only width pixels are written from each row start, so any padding past the width is left as
    // it was.
    for (int32_t y = 0; y < image.height; ++y) std::fill_n(image.row(y), image.width, value);
}

std::string describe(Rgb8 p) {
    return "(" + std::to_string(p.red) + ", " + std::to_string(p.green) + ", " + std::to_string(p.blue) + ")";
}
std::string describe(uint8_t p) { return std::to_string(p); }

template <typename P>
::testing::AssertionResult compare(const FrameImage<P>& expected, const FrameImage<P>& actual) {
    // Sizes are checked first, so the pixel loop reads both images only inside their shared
    // bounds.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "size " << actual.width << " x " << actual.height << ", expected " << expected.width << " x "
               << expected.height;
    // Row-major scan that stops at the first mismatch, so the message names the topmost and then
    // leftmost differing pixel.
    for (int32_t y = 0; y < expected.height; ++y)
        for (int32_t x = 0; x < expected.width; ++x)
            if (!(expected.at(x, y) == actual.at(x, y)))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << describe(actual.at(x, y)) << ", expected "
                                                     << describe(expected.at(x, y));
    return ::testing::AssertionSuccess();
}

}  // namespace

RgbImage makeImage(int32_t width, int32_t height, Rgb8 colour) {
    RgbImage image(width, height);
    fillAll(image, colour);
    return image;
}

ByteImage makeByteImage(int32_t width, int32_t height, uint8_t value) {
    ByteImage image(width, height);
    fillAll(image, value);
    return image;
}

void fillRect(RgbImage& image, ImagePoint origin, ImageSize size, Rgb8 colour) {
    // Bounds are taken in int64_t so origin plus size cannot overflow int32. For example, origin
    // (-5, 2) and size 10 x 3 on an 8-wide image fills columns 0 to 4 of rows 2 to 4.
    const int64_t left = std::max<int64_t>(origin.x, 0);
    const int64_t top = std::max<int64_t>(origin.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{origin.x} + size.width, image.width);
    const int64_t bottom = std::min<int64_t>(int64_t{origin.y} + size.height, image.height);
    for (int64_t y = top; y < bottom; ++y)
        std::fill(image.row(static_cast<int32_t>(y)) + left, image.row(static_cast<int32_t>(y)) + right, colour);
}

void addNoise(RgbImage& image, uint64_t seed, int amplitude) {
    // A negative amplitude becomes 0 and returns before any random number is drawn.
    amplitude = std::clamp(amplitude, 0, 255);
    if (amplitude == 0) return;
    uint64_t state = seed;
    for (int32_t y = 0; y < image.height; ++y) {
        Rgb8* row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            // Changing the channel order or the loop order changes which number each channel gets,
            // and so the noise a given seed produces.
            row[x].red = jitter(row[x].red, state, amplitude);
            row[x].green = jitter(row[x].green, state, amplitude);
            row[x].blue = jitter(row[x].blue, state, amplitude);
        }
    }
}

::testing::AssertionResult sameImage(const RgbImage& expected, const RgbImage& actual) {
    return compare(expected, actual);
}

::testing::AssertionResult sameImage(const ByteImage& expected, const ByteImage& actual) {
    return compare(expected, actual);
}

}  // namespace rotalux::test
