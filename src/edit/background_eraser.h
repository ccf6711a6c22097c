#pragma once
// The background eraser: finds the object's outline from a background colour and a colour
// threshold, and replaces everything outside the outline by a fill colour with a soft band
// at the edge. Distances to the outline are measured on a reduced copy of the mask (the
// slice), and only where the band can reach, so a full-size picture costs one lookup per
// pixel.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/frame_image.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

struct RgbColour {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

using Contour = std::vector<cv::Point>;

// The "EraseBG" settings, read with their defaults; blurRange < 0 means "picture width /
// blurRangeRatio".
struct EraserSettings {
    int32_t sliceWidth = 400;
    int32_t blurRangeRatio = 60;
    int32_t blurRange = -1;
    int32_t segmentLength = 5;
    int32_t adjustDistance = 10;
    int32_t colourThreshold = 50;

    static EraserSettings read(const rotalux::Settings& settings);
};

// The sizes the eraser works with for pictures of one size.
struct EraserGeometry {
    rotalux::ImageSize picture;
    rotalux::ImageSize slice;
    int32_t blurRange = 0;  // picture pixels
    double ratio = 1;       // picture pixels per slice pixel (W / sw)

    static EraserGeometry of(rotalux::ImageSize picture, const EraserSettings& settings);
    bool valid() const { return picture.width > 0 && picture.height > 0 && slice.width > 0 && slice.height > 0; }
};

// A view of an RGB frame image as an OpenCV 3-channel matrix, without copying.
cv::Mat matOf(const rotalux::RgbImage& image);

// The mean colour of the border pixels (corners counted twice).
RgbColour estimateBackgroundColour(const rotalux::RgbImage& picture);

// 255 where some channel differs from the background by more than the threshold, else 0: a
// difference of exactly the threshold is background.
void foregroundMask(const rotalux::RgbImage& picture, RgbColour background, int32_t threshold, cv::Mat& mask);

// The outer contour with the most vertices (after simple chain approximation); the first
// found wins on equal counts; empty when the mask has no non-zero pixel.
Contour largestContour(const cv::Mat& mask);

// Automatic matting: the largest outer contour of the foreground mask.
Contour automaticContour(const rotalux::RgbImage& picture, RgbColour background, int32_t threshold);

// The slice mask (0 outside, 127 in the soft band, 255 inside) and the distance of each
// band pixel to the outline in slice pixels.
struct SliceBand {
    cv::Mat mask;      // CV_8U, slice size
    cv::Mat distance;  // CV_32F, slice size; meaningful where mask is 127
};

// False when the contour has fewer than 3 points or the geometry is empty.
bool buildSliceBand(const Contour& contour, const EraserGeometry& geometry, SliceBand& band);

// The erased picture: the original inside, the fill colour outside, blended in the band.
// The picture must have the geometry's picture size.
bool applyErase(const rotalux::RgbImage& picture, const SliceBand& band, const EraserGeometry& geometry,
                RgbColour fill, rotalux::RgbImage& out);

// Intersection over union of two masks (non-zero = set); 1 when both are empty.
double maskOverlap(const cv::Mat& a, const cv::Mat& b);

}  // namespace Vortiq
