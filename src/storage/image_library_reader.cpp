#include "storage/image_library_reader.h"

#include <Magick++.h>

#include <exception>

namespace Vortiq {

bool readWithImageLibrary(const std::string& path, rotalux::RgbImage& picture, std::string* error) {
    try {
        Magick::Image image;
        try {
            image.read(path);
        } catch (const Magick::Warning&) {
            // The picture was read; the library only complains about something beside it.
        }
        if (!image.isValid() || image.columns() == 0 || image.rows() == 0) {
            if (error) *error = "cannot read " + path;
            return false;
        }
        if (image.matte()) {
            // Transparent parts are shown over white, as the codecs do for PNG.
            Magick::Image background(Magick::Geometry(image.columns(), image.rows()), Magick::Color("white"));
            background.composite(image, 0, 0, Magick::OverCompositeOp);
            image = background;
        }
        rotalux::RgbImage pixels(static_cast<int32_t>(image.columns()), static_cast<int32_t>(image.rows()));
        image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::CharPixel, pixels.pixels);
        picture = std::move(pixels);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = "cannot read " + path + ": " + e.what();
        return false;
    }
}

}  // namespace Vortiq
