#pragma once
// Drawing a line of logo text once into a coverage mask (0 = untouched, 255 = fully
// covered by the glyphs). Every frame of an output carries the same text at the same
// place, so the glyphs are rasterised once and only the blend runs per frame.

#include <cstdint>
#include <string>

#include "core/frame_image.h"
#include "publish/font_resolver.h"

namespace Vortiq {

struct TextPlacement {
    int32_t width = 0;   // size of the picture the text goes on
    int32_t height = 0;
    int32_t x = 0;       // start of the baseline
    int32_t baselineY = 0;
    int32_t pointSize = 24;  // at 72 dots per inch: pixels
};

// Draws the UTF-8 text with the face through the image library. False with the library's
// message when the text cannot be drawn; the mask is then empty.
bool renderTextCoverage(const std::string& utf8Text, const FontFace& face, const TextPlacement& placement,
                        rotalux::ByteImage& coverage, std::string* error = nullptr);

}  // namespace Vortiq
