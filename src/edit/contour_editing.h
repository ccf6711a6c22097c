#pragma once
// Drawing and correcting the eraser's outline with the pointer. Pointer positions are in
// preview pixels; the outline is in picture pixels; zoom is preview / picture.

#include <optional>

#include <opencv2/core.hpp>

#include "edit/background_eraser.h"

namespace Vortiq {

struct PreviewZoom {
    double x = 1;
    double y = 1;
};

// Where the drawing tools take their point from the pointer position: the pen's tip in
// preview pixels, the eyedropper's in picture pixels. The eraser's cursors draw their tips
// there.
struct TipOffset {
    int x;
    int y;
};
inline constexpr TipOffset kPenTip{-7, 16};
inline constexpr TipOffset kEyedropperTip{-8, 14};

// Manual drawing: a point is added each time the pointer has travelled more than the
// segment length since the last added point, at the pen's tip (kPenTip), kept inside the
// preview.
class ManualStroke {
public:
    ManualStroke(cv::Point2d pressPoint, double segmentLength) : last_(pressPoint), segmentLength_(segmentLength) {}
    // True when a point was appended to the contour.
    bool moveTo(cv::Point2d current, cv::Size preview, PreviewZoom zoom, Contour& contour);

private:
    cv::Point2d last_;
    double segmentLength_;
};

// The index of the contour point nearest to the picture point (the first on equal
// distances) when it lies within grabDistance picture pixels; none for fewer than 3 points.
std::optional<size_t> grabContourPoint(const Contour& contour, cv::Point2d picturePoint, double grabDistance);

// Drags the grabbed point to target and its neighbours (at most 50 indices away, within
// radius picture pixels of it in the snapshot) by a share falling off with their distance.
void deformContour(Contour& contour, const Contour& snapshot, size_t grabbed, cv::Point2d target, double radius);

// The picture pixel under the eyedropper's tip (kEyedropperTip), inside the picture.
cv::Point colourPickPoint(cv::Point2d current, PreviewZoom zoom, cv::Size picture);

}  // namespace Vortiq
