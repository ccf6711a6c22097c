#pragma once
// Loading and writing the edit working pictures with the image library. Failures are
// results with the library's message; a write goes to a temporary file renamed into place,
// so a failed write (full disk) never leaves half a picture at the path.

#include <string>

#include "core/frame_image.h"

namespace Magick {
class Image;
}

namespace Vortiq {

// Initialises the image library once per process (safe to call from any thread).
void ensureImageLibrary();

bool loadMagickPicture(const std::string& path, Magick::Image& image, std::string* error);
bool writeMagickPicture(Magick::Image& image, const std::string& path, std::string* error);

// Conversions between the library's picture and an RGB frame image.
rotalux::RgbImage toRgbImage(const Magick::Image& image);
// False when the size is beyond the library's width or height limit (its policy), which
// the library would not survive.
bool fromRgbImage(const rotalux::RgbImage& rgb, Magick::Image& image);

}  // namespace Vortiq
