#pragma once
// Text pieces of the animation data file: attribute values, numbers and trigger names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vortiq::datafile {

// The longest text value the file carries, in characters.
inline constexpr size_t kMaxTextCharacters = 1023;

// A text value ready to stand between double quotes: cut to kMaxTextCharacters characters
// (never inside a UTF-8 sequence) and with &, <, > and " written as entities, so that any
// name reads back as written.
std::string attributeText(std::string_view text);

// A fraction as a stream writes it by default: six significant digits, the shorter of
// fixed and exponent notation ("0.5", "0", "1e-06"), whatever the process locale.
std::string fraction(double value);

// 2 "right", 3 "up", 4 "down", 5 "click"; every other value "left".
std::string_view triggerName(int32_t triggerType);
// The inverse for the five names (exact, case-sensitive); 0 for anything else.
int32_t triggerTypeOf(std::string_view name);

// "true", "yes", "1" and "false", "no", "0" in any case; nothing for other text.
std::optional<bool> parseBool(std::string_view text);
// A decimal integer, optionally signed, after optional blanks; trailing text is ignored.
// Nothing when the text does not start with a number or the number does not fit.
std::optional<int32_t> parseInt(std::string_view text);

}  // namespace Vortiq::datafile
