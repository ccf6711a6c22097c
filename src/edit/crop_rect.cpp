/*
 * Builds and edits the crop rectangle. fromBoxes makes it from typed values, and hitCropEdge and
 * dragCropEdge let the preview pointer pick and move one edge. darkenOutside paints the preview.
 * fitCropRect clips a rectangle to a picture, and applyCrop cuts the image with the clipped
 * result. All coordinates are picture pixels held as int32_t.
 */
#include "edit/crop_rect.h"

#include <algorithm>
#include <cmath>

#include <Magick++.h>

namespace Vortiq {

namespace {

int32_t truncated(double value) {
    // Converts toward zero, saturating at the int32_t range and mapping NaN and infinities to 0,
    // so a huge or invalid typed value never reaches an out-of-range cast.
    if (!std::isfinite(value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

CropRect CropRect::fromBoxes(double x, double y, double width, double height) {
    CropRect rect;
    rect.x0 = truncated(x);
    rect.y0 = truncated(y);
    // The end is computed from the already-truncated start. Example: x 10.7 with width 5.6 gives
    // x0 10 and x1 int(15.6) = 15, a width of 5.
    rect.x1 = truncated(rect.x0 + width);
    rect.y1 = truncated(rect.y0 + height);
    return rect;
}

CropEdge hitCropEdge(const CropRect& rect, double a, double b) {
    // Each test looks at one coordinate only, so a point far outside the rectangle but on an
    // edge's line still hits it. Near a corner, the left or right edge wins.
    if (std::fabs(a - rect.x0) < 8) return CropEdge::left;
    if (std::fabs(a - rect.x1) < 8) return CropEdge::right;
    if (std::fabs(b - rect.y0) < 8) return CropEdge::top;
    if (std::fabs(b - rect.y1) < 8) return CropEdge::bottom;
    return CropEdge::none;
}

bool dragCropEdge(CropRect& rect, CropEdge edge, double a, double b, rotalux::ImageSize picture) {
    const CropRect before = rect;
    switch (edge) {
        case CropEdge::top:
            // Strict bounds keep the edge above 0 and short of the opposite edge, so a drag cannot
            // collapse or invert the rectangle. A position out of range is ignored, not clamped.
            if (0 < b && b < rect.y1) rect.y0 = truncated(b);
            break;
        case CropEdge::bottom:
            if (rect.y0 < b && b < picture.height) rect.y1 = truncated(b);
            break;
        case CropEdge::left:
            if (0 < a && a < rect.x1) rect.x0 = truncated(a);
            break;
        case CropEdge::right:
            if (rect.x0 < a && a < picture.width) rect.x1 = truncated(a);
            break;
        case CropEdge::none: break;
    }
    // False both when the position was rejected and when truncation gave the same value as before.
    return !(rect == before);
}

void darkenOutside(rotalux::RgbImage& image, const CropRect& rect) {
    for (int32_t i = 0; i < image.height; ++i) {
        rotalux::Rgb8* row = image.pixels + size_t(i) * image.stride;
        // Both bounds are inclusive, so the column x1 and row y1, one past the crop, also stay
        // bright.
        const bool rowInside = rect.y0 <= i && i <= rect.y1;
        for (int32_t j = 0; j < image.width; ++j) {
            if (rowInside && rect.x0 <= j && j <= rect.x1) continue;
            rotalux::Rgb8& p = row[j];
            // 0.2 with truncation, in integers: (v * 2) / 10.
            p.red = static_cast<uint8_t>(p.red * 2 / 10);
            p.green = static_cast<uint8_t>(p.green * 2 / 10);
            p.blue = static_cast<uint8_t>(p.blue * 2 / 10);
        }
    }
}

bool fitCropRect(const CropRect& rect, rotalux::ImageSize picture, CropRect& fitted, std::string* error) {
    // Checked on the unclipped rectangle first, so an empty request is reported as such rather
    // than as lying outside the picture.
    if (rect.width() <= 0 || rect.height() <= 0) {
        if (error)
            *error = "the crop " + std::to_string(rect.width()) + "x" + std::to_string(rect.height()) +
                     " has no area: width and height must be at least 1";
        return false;
    }
    // Example: (-5, 10)-(50, 40) on a 30x30 picture becomes (0, 10)-(30, 30), 30 by 20 pixels.
    fitted.x0 = std::max(rect.x0, 0);
    fitted.y0 = std::max(rect.y0, 0);
    fitted.x1 = std::min(rect.x1, picture.width);
    fitted.y1 = std::min(rect.y1, picture.height);
    if (fitted.width() <= 0 || fitted.height() <= 0) {
        if (error)
            *error = "the crop at " + std::to_string(rect.x0) + "," + std::to_string(rect.y0) +
                     " lies outside the " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                     " picture";
        return false;
    }
    return true;
}

bool applyCrop(Magick::Image& image, const CropRect& rect, std::string* error) {
    CropRect fitted;
    const rotalux::ImageSize size{static_cast<int32_t>(image.columns()), static_cast<int32_t>(image.rows())};
    if (!fitCropRect(rect, size, fitted, error)) return false;
    // Geometry takes width and height first, then the offset.
    image.crop(Magick::Geometry(fitted.width(), fitted.height(), fitted.x0, fitted.y0));
    // Resets the page geometry so the cut-off offset is not kept on the cropped image.
    image.page(Magick::Geometry(0, 0, 0, 0));
    return true;
}

}  // namespace Vortiq
