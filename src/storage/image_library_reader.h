#pragma once
// Reading picture formats that the project's codecs do not know (BMP, TIFF, GIF, ...) through
// the image library, for imported pictures in such formats.
//
// Only raster formats recognised by their first bytes are handed to the library, from memory
// and with the format named, so a file cannot make the library run one of its script, vector
// or text readers, read another file it names, or call an outside program. The library works
// under size, memory and disk limits (the same as the codecs' picture limits), so a small file
// declaring a huge picture is a quick error rather than a long allocation.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/frame_image.h"

namespace Vortiq {

// The library's name of the raster format announced by the first bytes ("BMP", "GIF",
// "TIFF", "PNM", "WEBP", "JPEG", "PNG"), empty for anything else.
std::string imageLibraryFormatOf(const uint8_t* data, size_t size);

// Sets the library's resource limits once per process; every reader calls it first.
void limitImageLibrary();

// The first frame of the file as RGB. False with a message on failure; a warning of the
// library (such as a malformed metadata packet) does not fail the read.
bool readWithImageLibrary(const std::string& path, rotalux::RgbImage& picture, std::string* error);

}  // namespace Vortiq
