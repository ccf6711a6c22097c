/*
 * Turns pointer motion into contour edits. ManualStroke appends pen-tip points as the pointer
 * travels, and grabContourPoint picks the contour point nearest a picture position. deformContour
 * then drags that point and its nearby neighbours, always recomputing from a snapshot taken when
 * the point was grabbed. colourPickPoint maps the eyedropper tip to a picture pixel. Pointer input
 * arrives in preview pixels and is divided by the zoom before it reaches the contour.
 */
#include "edit/contour_editing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vortiq {

bool ManualStroke::moveTo(cv::Point2d current, cv::Size preview, PreviewZoom zoom, Contour& contour) {
    // Distance is measured from the pointer position last accepted, not from the added point; a
    // move of exactly segmentLength adds nothing.
    if (cv::norm(current - last_) <= segmentLength_) return false;
    // The tip offset is applied and clamped in preview pixels before dividing by zoom. Example:
    // current (100.4, 5) gives x = int(93.4) = 93 and y = 21, and at zoom 0.5 the picture point
    // (186, 42). max(…, 0) keeps the clamp range valid for an empty preview.
    const int x = std::clamp(int(current.x + kPenTip.x), 0, std::max(preview.width - 1, 0));
    const int y = std::clamp(int(current.y + kPenTip.y), 0, std::max(preview.height - 1, 0));
    contour.emplace_back(int(x / zoom.x), int(y / zoom.y));
    // Only accepted moves update last_, so slow motion accumulates until it exceeds the segment
    // length.
    last_ = current;
    return true;
}

std::optional<size_t> grabContourPoint(const Contour& contour, cv::Point2d picturePoint, double grabDistance) {
    if (contour.size() < 3) return std::nullopt;
    size_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < contour.size(); ++i) {
        const double d = cv::norm(cv::Point2d(contour[i]) - picturePoint);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (best <= grabDistance) return nearest;
    return std::nullopt;
}

void deformContour(Contour& contour, const Contour& snapshot, size_t grabbed, cv::Point2d target, double radius) {
    // Each call recomputes every point from the snapshot, so dragging the same grab repeatedly
    // does not compound offsets.
    if (grabbed >= snapshot.size() || contour.size() != snapshot.size() || radius <= 0) return;
    const cv::Point2d p(snapshot[grabbed]);
    const cv::Point2d delta = target - p;
    // The window is 50 indices on each side, cut off at both ends without wrapping, so points near
    // index 0 never reach the end of the contour.
    const size_t first = grabbed > 50 ? grabbed - 50 : 0;
    const size_t last = std::min(snapshot.size() - 1, grabbed + 50);
    for (size_t i = first; i <= last; ++i) {
        const cv::Point2d s(snapshot[i]);
        const double t = cv::norm(s - p);
        if (t > radius) continue;
        // Linear falloff gives the full delta at the grabbed point and none at radius. Example:
        // radius 20 and t 5 give f 0.75, so delta (8, -4) shifts the point by (6, -3).
        const double f = 1 - t / radius;
        const cv::Point2d v = delta * f;
        // A shift under one pixel on both axes leaves contour[i] untouched rather than resetting
        // it to the snapshot.
        if (std::fabs(v.x) >= 1 || std::fabs(v.y) >= 1) contour[i] = cv::Point(int(s.x + v.x), int(s.y + v.y));
    }
}

cv::Point colourPickPoint(cv::Point2d current, PreviewZoom zoom, cv::Size picture) {
    // Here the zoom is divided out first and the tip is added in picture pixels, the reverse of
    // ManualStroke.
    const int column = std::clamp(int(current.x / zoom.x + kEyedropperTip.x), 0, std::max(picture.width - 1, 0));
    const int row = std::clamp(int(current.y / zoom.y + kEyedropperTip.y), 0, std::max(picture.height - 1, 0));
    return {column, row};
}

}  // namespace Vortiq
