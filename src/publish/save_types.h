#pragma once
// The output types of a save and their INI sections.

#include <string_view>

namespace Vortiq {

enum class SaveType : int { flash = 1, gif = 2, pictures = 3, html5 = 4 };

// "Flash", "GIF", "Pictures" or "HTML5"; empty for a number that is no type.
constexpr std::string_view saveTypeSection(SaveType type) {
    switch (type) {
        case SaveType::flash: return "Flash";
        case SaveType::gif: return "GIF";
        case SaveType::pictures: return "Pictures";
        case SaveType::html5: return "HTML5";
    }
    return {};
}

}  // namespace Vortiq
