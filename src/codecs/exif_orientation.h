#pragma once
// EXIF orientation: how a camera says its stored pixels must be turned to stand upright.

#include <cstddef>
#include <cstdint>

#include "core/frame_image.h"

namespace rotalux::codecs::detail {

// The orientation tag (1..8) of an APP1 payload starting with "Exif\0\0"; 1 (upright) when
// the payload is not EXIF, is malformed, or carries no valid orientation.
int exifOrientation(const uint8_t* payload, size_t size);

// Orientations 5 to 8 exchange width and height.
inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The upright picture for a stored one; returns false only when memory runs out.
bool applyOrientation(const RgbImage& stored, int orientation, RgbImage& upright);

}  // namespace rotalux::codecs::detail
