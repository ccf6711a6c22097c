#pragma once
// The still backdrop of a GIF made from camera pictures. Sensor noise and a slow change
// of the lighting (flicker) make every pixel of a still backdrop differ a little from
// frame to frame; drawn as they come, those differences cost most of the file and shimmer.
// The backdrop is measured over all frames instead: each frame's overall brightness
// against the per-pixel median of all frames gives its light level, the spread of the
// rest gives the noise. A pixel whose light-corrected colour stays within a few noise
// widths of its median (up to 24 in RGB distance: a larger spread is content, not noise)
// is backdrop in that frame, and is drawn in every such frame as one
// colour, its mean over them (the colour with the least error over those frames). Pixels
// of the turning object keep their own colour in every frame.

#include <cstdint>
#include <vector>

#include "core/frame_image.h"

namespace Vortiq {

class GifBackdrop {
public:
    // All frames of one size. stillTolerance: the least RGB distance from the median that
    // still counts as backdrop, whatever the noise measured.
    GifBackdrop(const std::vector<rotalux::RgbImage>& frames, int32_t stillTolerance);

    // Frame f as it is to be drawn: its backdrop pixels replaced by the steady colours.
    void target(size_t f, rotalux::RgbImage& out) const;

    // Measured: per-channel noise (standard deviation, grey levels) and each frame's light
    // level against the median (1 = the same).
    double noise() const { return noise_; }
    const std::vector<double>& gains() const { return gains_; }
    int32_t tolerance() const { return tolerance_; }

private:
    bool still(const rotalux::Rgb8& colour, double gain, size_t i) const;

    const std::vector<rotalux::RgbImage>& frames_;
    int32_t width_ = 0, height_ = 0;
    std::vector<rotalux::Rgb8> median_;
    std::vector<rotalux::Rgb8> steady_;
    std::vector<double> gains_;
    double noise_ = 0;
    int32_t tolerance_ = 0;
};

}  // namespace Vortiq
