#pragma once
// Finding a font file that can draw a given text: the configured family (a Windows name
// such as "SimHei" on most systems) is handed to fontconfig together with the text's
// characters, so a family that is missing, or lacks some glyphs, is replaced by an
// installed font that has them instead of drawing empty boxes.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vortiq {

struct FontFace {
    std::string file;   // empty when nothing was found
    int32_t index = 0;  // face within a collection (.ttc)
    std::string family;
    bool coversText = false;  // every character of the text has a glyph in this face

    bool found() const { return !file.empty(); }
};

// The best installed face for the family that has glyphs for every character of the UTF-8
// text. Text with Chinese characters asks for Simplified Chinese forms. Faces the text
// renderer draws as chosen (index 0: a single font or a collection's first face) come
// first, so Chinese text is not drawn with the Japanese first face of a CJK collection
// while a Chinese font is installed. When no installed face covers every character, the
// family's plain match is returned with coversText false.
FontFace resolveFontFace(std::string_view family, std::string_view utf8Text);

// The text's code points; malformed UTF-8 bytes count as one U+FFFD each.
std::u32string decodeUtf8(std::string_view text);

}  // namespace Vortiq
