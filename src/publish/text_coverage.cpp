/*
 * Rasterises one line of text into an 8-bit coverage mask. It draws white glyphs on a black canvas
 * of the placement's size with ImageMagick's annotate call, then reads the red channel back.
 * Failures become the error message, whether they come from a thrown exception or from a failed
 * annotate, and on any failure the mask stays empty.
 */
#include "publish/text_coverage.h"

#include <Magick++.h>

#include <cstring>
#include <exception>
#include <memory>

namespace Vortiq {

namespace {

// DrawInfo comes from the C API. Holding it in a unique_ptr with this deleter frees it on every
// return path, including a thrown exception.
struct DrawInfoDeleter {
    void operator()(MagickCore::DrawInfo* info) const { MagickCore::DestroyDrawInfo(info); }
};

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

}  // namespace

bool renderTextCoverage(const std::string& utf8Text, const FontFace& face, const TextPlacement& placement,
                        rotalux::ByteImage& coverage, std::string* error) {
    // Reset first, so every early return leaves an empty mask.
    coverage = rotalux::ByteImage();
    if (placement.width <= 0 || placement.height <= 0) {
        setError(error, "empty picture");
        return false;
    }
    try {
        Magick::Image canvas(Magick::Geometry(static_cast<size_t>(placement.width),
                                              static_cast<size_t>(placement.height)),
                             Magick::Color("black"));
        // Gives this Image its own copy before the raw image is changed through the MagickCore
        // calls.
        canvas.modifyImage();
        // The font file goes straight to the library's annotate call, so fontconfig's
        // choice is drawn and not the library's own substitute. (Version 6 draws the first
        // face of a collection whatever the index, which is why the resolver prefers faces
        // with index 0.)
        std::unique_ptr<MagickCore::DrawInfo, DrawInfoDeleter> draw(MagickCore::AcquireDrawInfo());
        if (!draw) {
            setError(error, "out of memory");
            return false;
        }
        if (face.found()) MagickCore::CloneString(&draw->font, face.file.c_str());
        // The face index is passed on even when no file was found.
        draw->face = static_cast<size_t>(face.index);
        draw->pointsize = placement.pointSize;
        draw->text_antialias = MagickCore::MagickTrue;
        MagickCore::CloneString(&draw->encoding, "UTF-8");
        MagickCore::CloneString(&draw->text, utf8Text.c_str());
        // The geometry origin is "+x+y". A negative baseline already carries its minus sign, so no
        // plus is added before it: x 10 with baseline 40 gives "+10+40", and baseline -3 gives
        // "+10-3".
        const std::string origin = "+" + std::to_string(placement.x) + (placement.baselineY < 0 ? "" : "+") +
                                   std::to_string(placement.baselineY);
        MagickCore::CloneString(&draw->geometry, origin.c_str());
        (void)MagickCore::QueryColorDatabase("white", &draw->fill, &canvas.image()->exception);
        (void)MagickCore::QueryColorDatabase("none", &draw->stroke, &canvas.image()->exception);
        if (!MagickCore::AnnotateImage(canvas.image(), draw.get())) {
            canvas.image()->exception.severity > MagickCore::UndefinedException
                ? setError(error, canvas.image()->exception.reason ? canvas.image()->exception.reason : "text")
                : setError(error, "the text cannot be drawn");
            return false;
        }
        rotalux::ByteImage mask(placement.width, placement.height);
        // White on black makes the red channel the coverage: 0 where nothing was drawn, 255 under
        // solid glyphs, and values in between at antialiased edges. One byte per pixel goes into
        // the mask, which was built with the placement's size.
        canvas.write(0, 0, static_cast<size_t>(placement.width), static_cast<size_t>(placement.height), "R",
                     Magick::CharPixel, mask.pixels);
        coverage = std::move(mask);
        return true;
    } catch (const std::exception& e) {
        setError(error, e.what());
        return false;
    }
}

}  // namespace Vortiq
