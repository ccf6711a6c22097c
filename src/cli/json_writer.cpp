/*
 * Escapes text into JSON string literals and builds flat JSON objects as one growing string of
 * name:value pairs. jsonString copies valid multi-byte UTF-8 as it is and escapes ASCII where JSON
 * needs it. Each add writes the separator and the quoted name through name(), then the value.
 */
#include "cli/json_writer.h"

#include <cstdio>

namespace rotalux::cli {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    uint32_t minimum = 0;
    uint32_t code = 0;
    // The lead byte fixes the length and the smallest allowed code point. For example, 0xC3 0xA9
    // decodes to (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so the length is 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points above U+10FFFF are not valid UTF-8.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string jsonString(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(s, i);
            if (length == 0) {
                // Only the bad byte is replaced and the scan moves on by one byte, so a lone 0xC3
                // before "A" becomes U+FFFD followed by "A".
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

void JsonObject::name(std::string_view name) {
    // A comma goes only before the second and later fields, so an empty object prints as {}.
    if (!fields_.empty()) fields_ += ',';
    fields_ += jsonString(name);
    fields_ += ':';
}

JsonObject& JsonObject::add(std::string_view name, std::string_view value) {
    this->name(name);
    fields_ += jsonString(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, int64_t value) {
    this->name(name);
    fields_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, uint64_t value) {
    this->name(name);
    fields_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::add(std::string_view name, bool value) {
    this->name(name);
    fields_ += value ? "true" : "false";
    return *this;
}

}  // namespace rotalux::cli
