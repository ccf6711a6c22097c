#pragma once
// The crop rectangle shared by every key frame: typed as x, y, width, height or dragged by
// its edges on the preview. Picture coordinates; (x0, y0) inclusive, the crop spans
// x1 - x0 by y1 - y0 pixels.

#include <cstdint>
#include <string>

#include "core/frame_image.h"

namespace Magick {
class Image;
}

namespace Vortiq {

struct CropRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;

    static CropRect whole(rotalux::ImageSize size) { return {0, 0, size.width, size.height}; }
    // From the four boxes; each value truncated as typed.
    static CropRect fromBoxes(double x, double y, double width, double height);
    int32_t width() const { return x1 - x0; }
    int32_t height() const { return y1 - y0; }
    friend bool operator==(const CropRect&, const CropRect&) = default;
};

enum class CropEdge { none = 0, top = 1, bottom = 2, left = 3, right = 4 };

// The edge within 8 picture pixels of (a, b), along its whole line: left, right, top,
// bottom in this order, the first match wins.
CropEdge hitCropEdge(const CropRect& rect, double a, double b);

// Moves the grabbed edge to (a, b) when that keeps it inside the picture and short of the
// opposite edge; true when the rectangle changed.
bool dragCropEdge(CropRect& rect, CropEdge edge, double a, double b, rotalux::ImageSize picture);

// The preview of a crop: every pixel outside the rectangle (bounds included) at a fifth of
// its brightness.
void darkenOutside(rotalux::RgbImage& image, const CropRect& rect);

// The part of the rectangle that lies in a picture of this size; false with a message
// when nothing of it does (zero or negative width or height, or wholly outside).
bool fitCropRect(const CropRect& rect, rotalux::ImageSize picture, CropRect& fitted, std::string* error);

// Crops the picture; the rectangle is fitted to the picture first. False with the message
// of fitCropRect when it has nothing left.
bool applyCrop(Magick::Image& image, const CropRect& rect, std::string* error);

}  // namespace Vortiq
