#pragma once
// The numbered user-visible texts (UTF-8) and their printf-like formatting.
//
// Formatting is type-safe: values are collected as integers or strings, and the formatter
// walks the text. It knows "%s" (a string), "%d" (an integer) and "%%" (a percent sign).
// A conversion whose value is missing or of the other kind is left in the text as written
// ("%d"), so a wrong call shows up on screen instead of reading past its arguments; the
// mismatched value is still used up, so the following conversions keep their values.
// Values beyond the last conversion are ignored.

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace rotalux {

struct StringEntry {
    int number;
    std::string_view text;
};

// Caption of every message box ("系统提示").
inline constexpr int kMessageBoxCaption = 140;

// Every entry, ordered by number.
std::span<const StringEntry> stringEntries();

// The entry's text as stored, unformatted; empty for an unknown number.
std::string loadString(int number);

namespace detail {

// Nothing usable (a null C string) matches no conversion.
using FormatValue = std::variant<std::monostate, int64_t, uint64_t, std::string_view>;

template <typename T>
concept PlainInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                       !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                       !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

inline FormatValue toFormatValue(std::string_view text) { return text; }
inline FormatValue toFormatValue(const char* text) {
    if (text == nullptr) return std::monostate{};
    return std::string_view(text);
}
template <PlainInteger T>
FormatValue toFormatValue(T value) {
    if constexpr (std::is_signed_v<T>)
        return static_cast<int64_t>(value);
    else
        return static_cast<uint64_t>(value);
}

}  // namespace detail

// Formats text with the values (see the rules at the top of this file).
std::string formatText(std::string_view text, std::span<const detail::FormatValue> values);

// The entry's text formatted with the values; integers and strings only (anything else does
// not compile). Empty for an unknown number.
template <typename... Values>
    requires(sizeof...(Values) > 0)
std::string loadString(int number, const Values&... values) {
    const std::array<detail::FormatValue, sizeof...(Values)> collected{detail::toFormatValue(values)...};
    return formatText(loadString(number), collected);
}

}  // namespace rotalux
