#include "publish/font_resolver.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace Vortiq {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* charset) const { FcCharSetDestroy(charset); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

FontFace faceOf(FcPattern* font, const FcCharSet* wanted) {
    FontFace face;
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return face;
    face.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
        face.family = reinterpret_cast<const char*>(family);
    FcCharSet* has = nullptr;
    face.coversText = FcPatternGetCharSet(font, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                      FcCharSetIsSubset(wanted, has);
    return face;
}

// The image library opens the first face of a font file whatever face index it is given,
// so only a file's first face is drawn as chosen.
bool drawnAsResolved(const FontFace& face) { return face.index == 0; }

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(length);
    }
    return out;
}

FontFace resolveFontFace(std::string_view family, std::string_view utf8Text) {
    if (!FcInit()) return {};
    CharSet wanted(FcCharSetCreate());
    Pattern pattern(FcPatternCreate());
    if (!wanted || !pattern) return {};
    bool han = false;
    for (char32_t c : decodeUtf8(utf8Text)) {
        if (c < 0x20) continue;
        FcCharSetAddChar(wanted.get(), c);
        han = han || isHan(c);
    }
    const std::string familyName(family);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    if (han) FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    Pattern best(FcFontMatch(nullptr, pattern.get(), &result));
    const FontFace plain = best ? faceOf(best.get(), wanted.get()) : FontFace{};
    if (plain.coversText && drawnAsResolved(plain)) return plain;

    // In preference order (the family, then the text's language, then the rest): the first
    // face the renderer really draws that has every glyph. A CJK collection's later faces
    // are skipped, since the renderer would draw its first face, and for the common
    // collection that is the Japanese one, with Japanese forms of Chinese characters.
    FontSet sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted) return plain;
    FontFace firstCovering;
    for (int i = 0; i < sorted->nfont; ++i) {
        FontFace face = faceOf(sorted->fonts[i], wanted.get());
        if (!face.coversText) continue;
        if (drawnAsResolved(face)) return face;
        if (!firstCovering.found()) firstCovering = std::move(face);
    }
    // Only later faces of collections have every glyph: the text is still better drawn with
    // such a file than with boxes.
    if (firstCovering.found()) return firstCovering;
    return plain;
}

}  // namespace Vortiq
