#pragma once
// Brightness, contrast, saturation and hue of a picture, done by the image library's own
// modulate and contrast operations so the look is the library's.

#include <array>
#include <cstdint>

namespace Magick {
class Image;
}

namespace Vortiq {

// The order of KeyFrame::adjustments.
enum class AdjustQuantity { brightness = 0, contrast = 1, saturation = 2, hue = 3 };

struct Adjustment {
    double brightness = 0;  // -100..100
    double contrast = 0;    // -10..10 when applied
    double saturation = 0;  // -100..100
    double hue = 0;         // -180..180

    static Adjustment fromKeyFrame(const std::array<int32_t, 4>& values) {
        return {double(values[0]), double(values[1]), double(values[2]), double(values[3])};
    }
    bool isIdentity() const { return brightness == 0 && contrast == 0 && saturation == 0 && hue == 0; }
};

// The value range and the slider of each quantity: slider position = value + midpoint.
struct QuantityRange {
    int32_t minimum;
    int32_t maximum;
    int32_t midpoint() const { return -minimum; }
};
QuantityRange rangeOf(AdjustQuantity quantity);

// The percentages modulate is called with: 100 + value for brightness and saturation,
// 100 + value / 1.8 for hue (-180 -> 0, 180 -> 200). needed is false when all are 100.
struct ModulateArguments {
    double brightness = 100;
    double saturation = 100;
    double hue = 100;
    bool needed = false;
};
ModulateArguments modulateArguments(const Adjustment& adjustment);

// Contrast steps: positive sharpens, negative softens, clamped to -10..10; a fraction
// counts as a whole step.
int32_t contrastSteps(double contrast);

// Applies modulate, then the contrast steps. Throws what the image library throws.
void applyAdjustment(Magick::Image& image, const Adjustment& adjustment);

}  // namespace Vortiq
