#pragma once
// PNG reading and writing with libpng. Internal to the codecs; callers use picture_codecs.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codecs/picture_codecs.h"

namespace rotalux::codecs::detail {

// Decodes a whole PNG held in memory to RGB (see picture_codecs.h for the conversions).
LoadResult decodePng(const uint8_t* data, size_t size, const DecodeLimits& limits, RgbImage& out);

// Writes the image as an 8-bit RGB PNG.
bool encodePng(const RgbImage& image, std::FILE* file, std::string& error);

}  // namespace rotalux::codecs::detail
