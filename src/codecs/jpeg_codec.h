#pragma once
// JPEG reading and writing with libjpeg. Internal to the codecs; callers use picture_codecs.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codecs/picture_codecs.h"

namespace rotalux::codecs::detail {

// Decodes a whole JPEG held in memory, upright. With minWidth and minHeight above zero the
// DCT-domain reduction is chosen as loadJpegScaled describes; with zero, full size.
LoadResult decodeJpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, int minWidth,
                      int minHeight, RgbImage& out);

// Writes the image as a baseline JPEG with optimised Huffman tables.
bool encodeJpeg(const RgbImage& image, std::FILE* file, int quality, std::string& error);

}  // namespace rotalux::codecs::detail
