#pragma once
// Colour reduction for the GIF output: one palette for the whole animation, and a
// position-based (ordered) dither that maps a colour at a pixel to the same palette entry
// in every frame. Error diffusion would make the dither pattern of a still backdrop change
// whenever anything else in the frame changes, which shows as shimmer and defeats the
// frame-to-frame compression.

#include <array>
#include <cstdint>
#include <vector>

#include "core/frame_image.h"

namespace Vortiq {

// Collects the colours of every frame, then cuts the colour space into boxes of about
// equal squared error (each cut where it removes the most error), and refines the box
// means with a few rounds of nearest-colour reassignment.
class GifPaletteBuilder {
public:
    GifPaletteBuilder();
    void add(const rotalux::RgbImage& frame);
    void add(rotalux::Rgb8 colour);
    // At most maxColours (1..256) entries; fewer when the frames have fewer colours.
    std::vector<rotalux::Rgb8> build(int32_t maxColours) const;

private:
    static constexpr int kBits = 5;
    static constexpr int kSide = 1 << kBits;
    struct Bin {
        uint32_t count = 0;
        uint64_t red = 0, green = 0, blue = 0;  // sums of the exact colours
    };
    std::vector<Bin> bins_;
};

// Maps colours to palette indexes with an 8 x 8 ordered dither.
class GifPaletteMapper {
public:
    // strength scales the dither's amplitude relative to the palette's typical colour
    // spacing: 0 maps to the nearest colour, 1 spreads a colour between its neighbours.
    GifPaletteMapper(std::vector<rotalux::Rgb8> palette, double strength);

    uint8_t map(rotalux::Rgb8 colour, int32_t x, int32_t y);
    uint8_t nearest(rotalux::Rgb8 colour);
    const std::vector<rotalux::Rgb8>& palette() const { return palette_; }
    double amplitude() const { return amplitude_; }

private:
    static constexpr int kCacheBits = 7;
    uint8_t searchNearest(int32_t red, int32_t green, int32_t blue) const;

    std::vector<rotalux::Rgb8> palette_;
    double amplitude_ = 0;
    std::array<int16_t, 64> offsets_{};    // per Bayer cell, in grey levels
    std::vector<int16_t> cache_;           // nearest entry per 7-bit colour, -1 unknown
};

}  // namespace Vortiq
