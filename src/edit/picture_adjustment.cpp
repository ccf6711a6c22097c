/*
 * Converts the four adjustment values into the image library's modulate percentages and a count of
 * repeated contrast steps, and gives each quantity its slider range.
 */
#include "edit/picture_adjustment.h"

#include <algorithm>
#include <cmath>

#include <Magick++.h>

namespace Vortiq {

QuantityRange rangeOf(AdjustQuantity quantity) {
    switch (quantity) {
        case AdjustQuantity::brightness:
        case AdjustQuantity::saturation: return {-100, 100};
        case AdjustQuantity::contrast: return {-10, 10};
        case AdjustQuantity::hue: return {-180, 180};
    }
    // Reached only for a value outside the enumerators; the range is then empty.
    return {0, 0};
}

ModulateArguments modulateArguments(const Adjustment& adjustment) {
    ModulateArguments arguments;
    arguments.brightness = (adjustment.brightness / 100 + 1) * 100;
    arguments.saturation = (adjustment.saturation / 100 + 1) * 100;
    // Hue maps -180..180 onto 0..200, so -90 gives 50.
    arguments.hue = (adjustment.hue / 180 + 1) * 100;
    arguments.needed = arguments.brightness != 100 || arguments.saturation != 100 || arguments.hue != 100;
    return arguments;
}

int32_t contrastSteps(double contrast) {
    if (!std::isfinite(contrast)) return 0;
    const double clamped = std::clamp(contrast, -10.0, 10.0);
    // A fraction counts as a whole step: 2.3 gives 3 steps and -0.5 gives -1. A value that is not
    // finite gives no steps.
    const int32_t steps = static_cast<int32_t>(std::ceil(std::fabs(clamped)));
    return clamped < 0 ? -steps : steps;
}

void applyAdjustment(Magick::Image& image, const Adjustment& adjustment) {
    const ModulateArguments arguments = modulateArguments(adjustment);
    if (arguments.needed) image.modulate(arguments.brightness, arguments.saturation, arguments.hue);
    const int32_t steps = contrastSteps(adjustment.contrast);
    const bool sharpen = steps > 0;
    // Each step is one contrast call: true sharpens and false softens.
    for (int32_t i = 0; i < std::abs(steps); ++i) image.contrast(sharpen);
}

}  // namespace Vortiq
