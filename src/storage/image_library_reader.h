#pragma once
// Reading picture formats that the project's codecs do not know (BMP, TIFF, GIF, ...) through
// the image library, for imported pictures in such formats.

#include <string>

#include "core/frame_image.h"

namespace Vortiq {

// The first frame of the file as RGB. False with the library's message on failure; a
// warning of the library (such as a malformed metadata packet) does not fail the read.
bool readWithImageLibrary(const std::string& path, rotalux::RgbImage& picture, std::string* error);

}  // namespace Vortiq
