#pragma once
// Resizing of output pictures to an exact size, the aspect ratio ignored (a 640 x 480
// picture written at 480 x 480 is squeezed, not cropped or padded).

#include <cstdint>

#include "core/frame_image.h"

namespace Vortiq {

// Each axis on its own: a reduction averages the source pixels under each target pixel,
// weighted by how much of them it covers (area filter: no aliasing, no ringing); an
// enlargement interpolates linearly between the two nearest pixel centres. False, target
// untouched, when a size is not positive or the source is empty.
bool resizePicture(const rotalux::RgbImage& source, int32_t width, int32_t height, rotalux::RgbImage& target);

}  // namespace Vortiq
