#pragma once
// The rules of the number boxes of the editing dialogs: which keys they take, which texts
// they keep, and how a value reads and writes.

#include <optional>
#include <string>
#include <string_view>

namespace Vortiq {

// Digits, backspace, plus, minus, and the decimal point when decimals > 0.
bool numberKeyAccepted(char32_t key, int decimals);
// A text the box keeps: no more digits after the point than decimals, not starting with a
// point, at most one point.
bool numberTextAccepted(std::string_view text, int decimals);
// An empty text is 0; otherwise the leading number of the text (0 when there is none).
double numberTextValue(std::string_view text);
// Fixed notation with exactly decimals digits after the point.
std::string numberText(double value, int decimals);

// Every change a user makes to a box's text (typed, pasted, dropped), by the key rules:
// white space is dropped as the keys drop it; any other character the keys swallow, or a
// text the box does not keep, refuses the change whole (nullopt). A number beyond the
// limits becomes the nearest limit.
struct NumberLimits {
    double minimum = -1e9;
    double maximum = 1e9;
};
std::optional<std::string> numberTextEdited(std::string_view text, int decimals, const NumberLimits& limits);

}  // namespace Vortiq
