/*
 * Checks and normalises the text of number boxes. A key filter, a text-shape check, parsing and
 * fixed formatting are each usable on their own. numberTextEdited combines them to judge a whole
 * edited text and to clamp it to limits.
 */
#include "edit/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Vortiq {

bool numberKeyAccepted(char32_t key, int decimals) {
    if (key >= U'0' && key <= U'9') return true;
    if (key == U'\b' || key == U'+' || key == U'-') return true;
    // The point is a key only for boxes that have decimals; signs are accepted anywhere here.
    return key == U'.' && decimals > 0;
}

bool numberTextAccepted(std::string_view text, int decimals) {
    if (text.starts_with('.')) return false;
    const size_t point = text.find('.');
    if (point == std::string_view::npos) return true;
    if (text.find('.', point + 1) != std::string_view::npos) return false;
    // With "1.25", two digits follow the point, so decimals 2 accepts it and decimals 1 refuses
    // it.
    return static_cast<int>(text.size() - point - 1) <= decimals;
}

double numberTextValue(std::string_view text) {
    if (text.empty()) return 0;
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    // strtod gives 0 when no number leads the text; infinity and NaN also become 0.
    return std::isfinite(value) ? value : 0;
}

std::string numberText(double value, int decimals) {
    char buffer[64];
    // A negative decimals count is treated as 0.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, value);
    return buffer;
}

std::optional<std::string> numberTextEdited(std::string_view text, int decimals, const NumberLimits& limits) {
    std::string kept;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        // Backspace is a key, not text, so it refuses the change. The unsigned cast turns bytes
        // above 127 into values from 128 to 255, which are never accepted.
        if (c == '\b' || !numberKeyAccepted(static_cast<unsigned char>(c), decimals)) return std::nullopt;
        kept += c;
    }
    if (!numberTextAccepted(kept, decimals)) return std::nullopt;
    // A sign alone or nothing is a number still being typed.
    if (kept.find_first_of("0123456789") == std::string::npos) return kept;
    const double value = numberTextValue(kept);
    // With limits 0 to 100 and decimals 2, "250" becomes "100.00".
    if (value < limits.minimum) return numberText(limits.minimum, decimals);
    if (value > limits.maximum) return numberText(limits.maximum, decimals);
    return kept;
}

}  // namespace Vortiq
