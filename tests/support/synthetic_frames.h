#pragma once
// Deterministic pictures for tests and benchmarks: plain colours, rectangles, seeded noise,
// and exact comparison that reports where two images differ.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/frame_image.h"

namespace rotalux::test {

// A fresh (unshared) image of the size with every pixel set to the colour.
RgbImage makeImage(int32_t width, int32_t height, Rgb8 colour);
ByteImage makeByteImage(int32_t width, int32_t height, uint8_t value);

// Sets the rectangle's pixels; the parts outside the image are skipped, so a rectangle may be
// moved partly or wholly off the picture.
void fillRect(RgbImage& image, ImagePoint origin, ImageSize size, Rgb8 colour);

// Moves each channel of each pixel by a pseudo-random amount in [-amplitude, amplitude],
// clamped to 0..255. The same seed gives the same noise on every machine and library.
void addNoise(RgbImage& image, uint64_t seed, int amplitude);

// Same size and the same value in every pixel (padding beyond the width is ignored). On a
// difference the message names the first differing pixel and both values.
::testing::AssertionResult sameImage(const RgbImage& expected, const RgbImage& actual);
::testing::AssertionResult sameImage(const ByteImage& expected, const ByteImage& actual);

}  // namespace rotalux::test
