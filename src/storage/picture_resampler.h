#pragma once
// Resizing of output pictures to an exact size, the aspect ratio ignored (a 640 x 480
// picture written at 480 x 480 is squeezed, not cropped or padded).

#include <cstdint>

#include "core/frame_image.h"

namespace Vortiq {

// Each axis on its own: a reduction filters with a three-lobed windowed sinc stretched by
// the reduction (as sharp as a reduction can be without aliasing; its slight overshoot at
// edges is clamped), an enlargement interpolates linearly between the two nearest pixel
// centres. False, target untouched, when a size is not positive or the source is empty.
bool resizePicture(const rotalux::RgbImage& source, int32_t width, int32_t height, rotalux::RgbImage& target);

}  // namespace Vortiq
