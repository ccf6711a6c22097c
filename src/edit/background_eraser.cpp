/*
 * Implements the background eraser as free functions used in sequence. estimateBackgroundColour
 * and foregroundMask turn a picture into a binary mask, and largestContour or automaticContour
 * pick the object's outline. buildSliceBand fills that outline at slice size and marks a soft band
 * outside it; applyErase then maps each full-size pixel onto the slice to keep, fill or blend it.
 * EraserGeometry supplies the slice size, the band width in picture pixels and the
 * picture-to-slice ratio, and the band and the erase must use the same geometry because both scale
 * by it. maskOverlap compares two masks.
 */
#include "edit/background_eraser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "core/settings.h"

namespace Vortiq {

EraserSettings EraserSettings::read(const rotalux::Settings& settings) {
    EraserSettings s;
    s.sliceWidth = settings.getInt("EraseBG", "SliceImageWidth", s.sliceWidth);
    s.blurRangeRatio = settings.getInt("EraseBG", "BlurRangeRatio", s.blurRangeRatio);
    // The stored default is -1, which EraserGeometry::of replaces by width / blurRangeRatio.
    s.blurRange = settings.getInt("EraseBG", "BlurRange", -1);
    s.segmentLength = settings.getInt("EraseBG", "SegmentLenth", s.segmentLength);
    s.adjustDistance = settings.getInt("EraseBG", "AdjustDist", s.adjustDistance);
    // Clamped to 0 to 99, so a stored 150 reads as 99.
    s.colourThreshold = std::clamp(settings.getInt("EraseBG", "ColorThreshold", s.colourThreshold), 0, 99);
    return s;
}

EraserGeometry EraserGeometry::of(rotalux::ImageSize picture, const EraserSettings& settings) {
    EraserGeometry g;
    g.picture = picture;
    // An empty picture leaves slice at zero, which valid() rejects.
    if (picture.width <= 0 || picture.height <= 0) return g;
    const int32_t sliceWidth = settings.sliceWidth > 0 ? settings.sliceWidth : 400;
    // The slice keeps the picture's proportions, with 400 and 60 as fallbacks for non-positive
    // settings: 1920x1080 gives 400 x 1080 / 1920 = 225 rows, a blur range of 1920 / 60 = 32 and a
    // ratio of 4.8.
    g.slice = {sliceWidth, static_cast<int32_t>(int64_t(sliceWidth) * picture.height / picture.width)};
    const int32_t ratio = settings.blurRangeRatio > 0 ? settings.blurRangeRatio : 60;
    g.blurRange = settings.blurRange >= 0 ? settings.blurRange : picture.width / ratio;
    g.ratio = double(picture.width) / g.slice.width;
    return g;
}

cv::Mat matOf(const rotalux::RgbImage& image) {
    // The matrix shares the image's pixel buffer, with the row step in bytes as stride times 3, so
    // it must not outlive the image.
    return cv::Mat(image.height, image.width, CV_8UC3, image.pixels, size_t(image.stride) * 3);
}

RgbColour estimateBackgroundColour(const rotalux::RgbImage& picture) {
    if (picture.empty() || picture.width == 0 || picture.height == 0) return {};
    uint64_t sum[3] = {0, 0, 0};
    auto add = [&](int32_t x, int32_t y) {
        const rotalux::Rgb8 p = picture.row(y)[x];
        sum[0] += p.red;
        sum[1] += p.green;
        sum[2] += p.blue;
    };
    for (int32_t x = 0; x < picture.width; ++x) {
        add(x, 0);
        add(x, picture.height - 1);
    }
    for (int32_t y = 0; y < picture.height; ++y) {
        add(0, y);
        add(picture.width - 1, y);
    }
    // The row loops and the column loops both add the corners, so n = 2W + 2H, 14 for a 4x3
    // picture; the means are truncated.
    const uint64_t n = 2 * uint64_t(picture.width) + 2 * uint64_t(picture.height);
    return {uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)};
}

void foregroundMask(const rotalux::RgbImage& picture, RgbColour background, int32_t threshold, cv::Mat& mask) {
    mask.create(picture.height, picture.width, CV_8U);
    const int t = threshold;
    for (int32_t y = 0; y < picture.height; ++y) {
        const rotalux::Rgb8* in = picture.row(y);
        uint8_t* out = mask.ptr<uint8_t>(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            // One channel off by more than t is enough: with t = 50 and background red 200, red
            // 251 is foreground and red 250 is not.
            const bool differs = std::abs(int(in[x].red) - background.r) > t ||
                                 std::abs(int(in[x].green) - background.g) > t ||
                                 std::abs(int(in[x].blue) - background.b) > t;
            out[x] = differs ? 255 : 0;
        }
    }
}

Contour largestContour(const cv::Mat& mask) {
    std::vector<Contour> found;
    cv::findContours(mask, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // best starts at the end index as "none yet"; strict > keeps the first of equal sizes.
    size_t best = found.size();
    for (size_t i = 0; i < found.size(); ++i)
        if (best == found.size() || found[i].size() > found[best].size()) best = i;
    return best == found.size() ? Contour{} : std::move(found[best]);
}

Contour automaticContour(const rotalux::RgbImage& picture, RgbColour background, int32_t threshold) {
    cv::Mat mask;
    foregroundMask(picture, background, threshold, mask);
    return largestContour(mask);
}

bool buildSliceBand(const Contour& contour, const EraserGeometry& geometry, SliceBand& band) {
    if (contour.size() < 3 || !geometry.valid()) return false;
    const rotalux::ImageSize slice = geometry.slice;
    Contour scaled;
    scaled.reserve(contour.size());
    // Points scale down by truncation, so several may fall on one slice pixel; at ratio 4.8, x =
    // 10 maps to 10 x 400 / 1920 = 2.
    for (const cv::Point& p : contour)
        scaled.emplace_back(int(int64_t(p.x) * slice.width / geometry.picture.width),
                            int(int64_t(p.y) * slice.height / geometry.picture.height));
    band.mask = cv::Mat::zeros(slice.height, slice.width, CV_8U);
    band.distance = cv::Mat::zeros(slice.height, slice.width, CV_32F);
    const cv::Point* points = scaled.data();
    const int count = int(scaled.size());
    cv::fillPoly(band.mask, &points, &count, 1, cv::Scalar(255), cv::LINE_8);
    // The outline is traced again from the filled slice mask, so distances are measured to what
    // was actually filled.
    const Contour outline = largestContour(band.mask);
    // With no outline the band is just the filled area and nothing is blended.
    if (outline.empty()) return true;

    // Only pixels within the band's reach of the filled area can be in the band: a point of
    // the outline lies within a pixel's diagonal of a filled pixel.
    const double reach = geometry.blurRange / geometry.ratio;
    // Blur range 32 at ratio 4.8 gives a reach of 6.67 slice pixels, so radius 9 and a 19x19
    // ellipse.
    const int radius = int(std::ceil(reach)) + 2;
    cv::Mat nearby;
    cv::dilate(band.mask, nearby,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1)));
    for (int y = 0; y < slice.height; ++y) {
        uint8_t* m = band.mask.ptr<uint8_t>(y);
        const uint8_t* near = nearby.ptr<uint8_t>(y);
        float* dist = band.distance.ptr<float>(y);
        for (int x = 0; x < slice.width; ++x) {
            // Filled pixels and pixels outside the dilated area skip the costly distance test.
            if (m[x] != 0 || near[x] == 0) continue;
            const double d = cv::pointPolygonTest(outline, cv::Point2f(float(x), float(y)), true);
            // With distance measurement on, pointPolygonTest is negative outside; a pixel joins
            // the band when that distance, scaled to picture pixels, is at most blurRange, and its
            // positive slice distance is stored.
            if (d < 0 && d * geometry.ratio >= -geometry.blurRange) {
                m[x] = 127;
                dist[x] = float(-d);
            }
        }
    }
    return true;
}

bool applyErase(const rotalux::RgbImage& picture, const SliceBand& band, const EraserGeometry& geometry,
                RgbColour fill, rotalux::RgbImage& out) {
    const rotalux::ImageSize size = geometry.picture;
    if (picture.width != size.width || picture.height != size.height || band.mask.empty()) return false;
    // The blend weight of each slice pixel, found once: -1 inside, 2 for the fill colour,
    // else the weight of the fill colour in the band.
    cv::Mat weight(band.mask.size(), CV_32F);
    for (int y = 0; y < band.mask.rows; ++y) {
        const uint8_t* m = band.mask.ptr<uint8_t>(y);
        const float* d = band.distance.ptr<float>(y);
        float* w = weight.ptr<float>(y);
        for (int x = 0; x < band.mask.cols; ++x) {
            if (m[x] == 0) {
                w[x] = 2;
            } else if (m[x] == 127) {
                // The distance goes back to picture pixels and the fill weight grows as its square
                // root: l = 8 with blurRange 32 gives sqrt(0.25) = 0.5, half fill. A zero blur
                // range fills the whole band.
                const double l = d[x] * geometry.ratio;
                w[x] = (l > geometry.blurRange || geometry.blurRange <= 0) ? 2.f
                                                                           : float(std::sqrt(l / geometry.blurRange));
            } else {
                w[x] = -1;
            }
        }
    }
    std::vector<int> column(size.width);
    // Nearest-neighbour lookup: each picture column and row takes the slice pixel it truncates to,
    // found once per column and once per row.
    for (int x = 0; x < size.width; ++x) column[x] = int(int64_t(x) * geometry.slice.width / size.width);
    out.resize(size.width, size.height);
    const rotalux::Rgb8 fillPixel{fill.r, fill.g, fill.b};
    for (int y = 0; y < size.height; ++y) {
        const float* w = weight.ptr<float>(int(int64_t(y) * geometry.slice.height / size.height));
        const rotalux::Rgb8* in = picture.row(y);
        rotalux::Rgb8* o = out.row(y);
        for (int x = 0; x < size.width; ++x) {
            const float t = w[column[x]];
            if (t < 0) {
                o[x] = in[x];
            } else if (t > 1) {
                o[x] = fillPixel;
            } else {
                auto blend = [t](uint8_t f, uint8_t p) {
                    // Each channel is f*t + p*(1-t), each term truncated: fill 255 and pixel 100
                    // at t = 0.5 give 127 + 50 = 177.
                    return uint8_t(int(f * double(t)) + int(p * (1 - double(t))));
                };
                o[x] = {blend(fill.r, in[x].red), blend(fill.g, in[x].green), blend(fill.b, in[x].blue)};
            }
        }
    }
    return true;
}

double maskOverlap(const cv::Mat& a, const cv::Mat& b) {
    const cv::Mat setA = a != 0;
    const cv::Mat setB = b != 0;
    // Example: 100 set pixels in each mask with 50 shared give 50 / 150, about 0.33.
    const double both = cv::countNonZero(setA & setB);
    const double either = cv::countNonZero(setA | setB);
    return either == 0 ? 1.0 : both / either;
}

}  // namespace Vortiq
