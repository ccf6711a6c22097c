/*
 * Escapes values for the places the Flash outputs put them: shell words, ActionScript string
 * literals and URL query values. It also derives the music file beside a .swf and converts a
 * colour layout. Every function works byte by byte, so UTF-8 text passes through except where a
 * byte is escaped.
 */
#include "publish/flash_text.h"

#include <cctype>
#include <cstdio>

namespace Vortiq {

// Example: it's becomes 'it'\''s'.
std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string actionScriptStringText(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '"': escaped += "\\\""; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            default:
                // Other control bytes become \xNN. Bytes of 0x80 and above are kept, and the
                // unsigned cast stops them from reading as negative.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
                    escaped += code;
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

std::string urlQueryText(std::string_view text) {
    constexpr std::string_view reserved = "&=#%+? \"'<>\\";
    std::string encoded;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: a&b c becomes a%26b%20c. The code buffer holds the three characters %XX plus
        // the terminator.
        if (byte < 0x20 || byte == 0x7F || reserved.find(c) != std::string_view::npos) {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(byte));
            encoded += code;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string swfMusicPath(std::string_view swfPath) {
    const size_t slash = swfPath.find_last_of('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view name = swfPath.substr(nameStart);
    constexpr std::string_view extension = ".swf";
    // The name must be longer than ".swf" itself. So out/Show.SWF gives out/Show_music.mp3, while
    // out/.swf gives out/.swf_music.mp3.
    if (name.size() > extension.size() &&
        startsWithIgnoringCase(name.substr(name.size() - extension.size()), extension))
        swfPath.remove_suffix(extension.size());
    return std::string(swfPath) + "_music.mp3";
}

int64_t webColourValue(int64_t windowsColour) {
    const auto c = static_cast<uint32_t>(windowsColour);
    // The red and blue bytes swap and anything above the low 24 bits is dropped: 0x00336699 gives
    // 0x996633.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace Vortiq
