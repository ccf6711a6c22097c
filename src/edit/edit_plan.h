#pragma once
// The same edits as the dialogs, given all at once (the command line): start position,
// adjustment, crop, rotate/flip and automatic background erasing, applied in this order to
// every key frame and snapshot of an animation through the dialogs' own sessions, so the
// results land in the edit working files exactly as the dialogs leave them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/background_eraser.h"
#include "edit/crop_rect.h"
#include "edit/position_map.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

class Animation;

struct EraseRequest {
    std::optional<RgbColour> background;  // estimated from the first picture when not given
    std::optional<int32_t> threshold;     // "EraseBG"/"ColorThreshold" when not given
};

struct EditPlan {
    std::optional<int32_t> start;                        // 1-based root key frame
    std::optional<std::array<int32_t, 4>> adjustment;    // brightness, contrast, saturation, hue
    std::optional<CropRect> crop;
    std::vector<Turn> turns;
    std::optional<EraseRequest> erase;

    bool empty() const { return !start && !adjustment && !crop && turns.empty() && !erase; }
};

enum class EditStep { start, adjust, crop, rotate, erase };
std::string_view editStepName(EditStep step);

struct EditStepReport {
    EditStep step;
    size_t keyFrames = 0;  // pictures written (for start: the root key frames reordered)
    std::string detail;
};
using EditObserver = std::function<void(const EditStepReport&)>;

// The fill colour of automatic erasing from "EraseBG"/"Fill": "background" (the default),
// "white" or "R,G,B". False with a message for another value.
bool fillColourSetting(const rotalux::Settings& settings, RgbColour background, RgbColour& fill, std::string* error);

// Applies the plan; each step is finished (its results copied over the edited pictures)
// before the next reads them. False with a message at the first failure: the steps before
// it are applied, the failed step changed no edited picture.
bool applyEditPlan(const EditPlan& plan, Animation& animation, rotalux::Settings& settings,
                   const EditObserver& observer, std::string* error);

}  // namespace Vortiq
