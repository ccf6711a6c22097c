/*
 * Converts between in-memory values and the text forms of the data file: escaped, length-limited
 * attribute text, locale-independent fractions, trigger names and numbers, and lenient parsing of
 * booleans and integers. The helpers in the anonymous namespace serve only the length cut and the
 * boolean match.
 */
#include "storage/data_file_text.h"

#include <array>
#include <charconv>

namespace Vortiq::datafile {

namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters are counted by their lead bytes; the cut falls just before the lead byte of character
// count+1, so a multi-byte character is never split; count 2 on "aéb" keeps "aé", three bytes.
std::string_view firstCharacters(std::string_view text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) continue;
        if (characters == count) return text.substr(0, i);
        ++characters;
    }
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only a is lowered, so b must already be lowercase, as every literal passed here is.
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

std::string attributeText(std::string_view text) {
    std::string out;
    for (char c : firstCharacters(text, kMaxTextCharacters)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string fraction(double value) {
    std::array<char, 32> buffer{};
    // to_chars ignores the locale, so the decimal point is always a dot; 32 bytes hold any
    // six-digit general form.
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

std::string_view triggerName(int32_t triggerType) {
    switch (triggerType) {
        case 2: return "right";
        case 3: return "up";
        case 4: return "down";
        case 5: return "click";
        // Any other type, including 0 and 1, is written as "left".
        default: return "left";
    }
}

int32_t triggerTypeOf(std::string_view name) {
    if (name == "left") return 1;
    if (name == "right") return 2;
    if (name == "up") return 3;
    if (name == "down") return 4;
    if (name == "click") return 5;
    // 0 marks an unknown name; triggerName would turn it back into "left".
    return 0;
}

std::optional<bool> parseBool(std::string_view text) {
    for (std::string_view yes : {"true", "yes", "1"})
        if (equalsIgnoringCase(text, yes)) return true;
    for (std::string_view no : {"false", "no", "0"})
        if (equalsIgnoringCase(text, no)) return false;
    return std::nullopt;
}

std::optional<int32_t> parseInt(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    // from_chars does not accept a leading plus, so it is dropped here; a minus after it is
    // refused so that "+-5" does not read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number that does not fit gives result_out_of_range and returns nothing; end is not
    // checked, so trailing text is ignored.
    if (error != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace Vortiq::datafile
