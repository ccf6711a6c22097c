#pragma once
// Writing finished frames (already at the output size, logo and text stamped) as one
// looping animated GIF (codecs/gif_writer.h).
//
// How the file is made small and clean:
// - the first frame's palette is computed over all frames, shared as the file's global
//   colour table; each later frame has a palette of its own (a local colour table) made
//   from the pixels it redraws, so its colours go to the part of the picture that turns;
// - an ordered dither, so a pixel of the same colour gets the same entry in every frame;
// - each frame after the first holds only the rectangle that changed, with unchanged
//   pixels transparent over the previous frame, which stays in place;
// - a pixel whose shown colour is within holdThreshold (RGB distance) of its new colour
//   is left as it is, so camera noise on a still backdrop is neither redrawn (no shimmer)
//   nor re-encoded;
// - before all that, the backdrop is made steady (publish/gif_backdrop.h): a pixel that is
//   backdrop in a frame (its colour, corrected for the frame's light level, within the
//   measured noise of its median over all frames) is drawn in its steady colour, so camera
//   noise and flicker neither cost bytes nor shimmer.

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_image.h"

namespace Vortiq {

struct GifEncoding {
    // Frame delay in hundredths of a second; negative writes none (0).
    int32_t delayHundredths = 20;
    // 0 loops forever.
    int32_t loopCount = 0;
    // Dither amplitude relative to the palette's colour spacing (0 = none). 0.15 breaks
    // the bands of a smooth backdrop in the shared palette; more costs PSNR and bytes
    // (0.25: -0.4 dB and 4 % larger on a turntable turn).
    double ditherStrength = 0.15;
    // Largest RGB distance between the shown and the new colour that keeps a pixel: 10
    // passes the +-3 grey levels of typical camera noise plus the dither's offset; on a
    // turntable turn it saves a tenth of the bytes of 0 for 0.15 dB.
    int32_t holdThreshold = 10;
    // Least RGB distance from a pixel's median that counts as backdrop; the measured noise
    // widens it (four noise widths). 3 keeps the clean turntable's result (183 KB, 41.3 dB)
    // and lets a turn with camera noise and flicker keep its backdrop still.
    int32_t stillTolerance = 3;
};

struct GifEncodeResult {
    bool ok = false;
    std::string error;
    int64_t fileSize = 0;
    int32_t paletteSize = 0;
};

// All frames must have the first frame's size. Writes the file atomically (temporary
// file renamed over the path); a failure leaves any earlier file at the path untouched.
GifEncodeResult writeAnimatedGif(const std::vector<rotalux::RgbImage>& frames, const GifEncoding& encoding,
                                 const std::string& path);

// The same, returning the GIF's bytes instead of writing a file.
GifEncodeResult encodeAnimatedGif(const std::vector<rotalux::RgbImage>& frames, const GifEncoding& encoding,
                                  std::vector<uint8_t>& bytes);

}  // namespace Vortiq
