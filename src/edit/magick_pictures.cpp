/*
 * Wraps the image library's read and write with error messages, and converts between its images
 * and RGB frame images. Writes go to a part_ file in the same directory, which is then renamed
 * onto the target. Every call that uses the library first makes sure it is initialised once.
 */
#include "edit/magick_pictures.h"

#include <filesystem>
#include <mutex>

#include <Magick++.h>

namespace Vortiq {

namespace fs = std::filesystem;

void ensureImageLibrary() {
    static std::once_flag once;
    // call_once runs the initialisation a single time, and concurrent first callers wait for it to
    // finish.
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

bool loadMagickPicture(const std::string& path, Magick::Image& image, std::string* error) {
    ensureImageLibrary();
    try {
        image.read(path);
        return true;
    } catch (const Magick::Warning&) {
        // A warning may still leave a usable image, so the outcome is its validity, and no message
        // is set.
        return image.isValid();
    } catch (const std::exception& e) {
        if (error) *error = "cannot read the picture " + path + ": " + e.what();
        return false;
    }
}

bool writeMagickPicture(Magick::Image& image, const std::string& path, std::string* error) {
    ensureImageLibrary();
    const fs::path target(path);
    // The extension picks the format, so the temporary name keeps it.
    const std::string partial = (target.parent_path() / ("part_" + target.filename().string())).string();
    std::error_code ignored;
    try {
        image.write(partial);
    } catch (const Magick::Warning&) {
    } catch (const std::exception& e) {
        fs::remove(partial, ignored);
        if (error) *error = "cannot write the picture " + path + ": " + e.what();
        return false;
    }
    std::error_code code;
    // The rename replaces an existing picture at the target path.
    fs::rename(partial, target, code);
    if (code) {
        fs::remove(partial, ignored);
        if (error) *error = "cannot write the picture " + path + ": " + code.message();
        return false;
    }
    return true;
}

rotalux::RgbImage toRgbImage(const Magick::Image& image) {
    const int32_t width = static_cast<int32_t>(image.columns());
    const int32_t height = static_cast<int32_t>(image.rows());
    rotalux::RgbImage rgb(width, height);
    // write() is not const in the library's interface, though it only reads the pixels.
    Magick::Image& source = const_cast<Magick::Image&>(image);
    // Rows are copied one at a time, each starting y times stride pixels into the buffer, so any
    // padding past width is skipped.
    for (int32_t y = 0; y < height; ++y)
        source.write(0, y, width, 1, "RGB", Magick::CharPixel, rgb.pixels + size_t(y) * rgb.stride);
    return rgb;
}

bool fromRgbImage(const rotalux::RgbImage& rgb, Magick::Image& image) {
    ensureImageLibrary();
    // Sizes beyond the library's resource limits are refused before the library is asked to read
    // them.
    if (rgb.width <= 0 || rgb.height <= 0 ||
        MagickCore::MagickSizeType(rgb.width) > MagickCore::GetMagickResourceLimit(MagickCore::WidthResource) ||
        MagickCore::MagickSizeType(rgb.height) > MagickCore::GetMagickResourceLimit(MagickCore::HeightResource))
        return false;
    try {
        // With stride equal to width the rows are contiguous and are read straight from the
        // buffer; otherwise they are first copied into a new image of the same size.
        if (rgb.stride == rgb.width) {
            image.read(rgb.width, rgb.height, "RGB", Magick::CharPixel, rgb.pixels);
            return true;
        }
        rotalux::RgbImage packed(rgb.width, rgb.height);
        rotalux::copy(rgb, packed);
        image.read(packed.width, packed.height, "RGB", Magick::CharPixel, packed.pixels);
        return true;
    } catch (const std::exception&) {
        // Any exception gives false with no message.
        return false;
    }
}

}  // namespace Vortiq
