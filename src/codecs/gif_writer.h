#pragma once
// Writes an animated GIF (GIF89a) from frames that are already palette indexes: the file's
// header and global colour table, the looping block, then each frame as a rectangle with
// its own colour table or the global one, one transparent entry, its delay, and LZW data.
// Frames are written as they come, so a caller never holds more than one of them.

#include <cstdint>
#include <vector>

#include "core/frame_image.h"

namespace rotalux::codecs {

struct GifFrameBlock {
    int32_t x = 0, y = 0, width = 0, height = 0;
    const uint8_t* indexes = nullptr;  // width * height entries, row by row
    // The frame's colours; a table equal to the global one is not written again.
    const std::vector<Rgb8>* palette = nullptr;
    int32_t transparentIndex = -1;  // -1: none
    int32_t delayHundredths = 0;
};

class GifWriter {
public:
    // globalPalette: 1 to 256 colours. loopCount 0 loops forever.
    GifWriter(std::vector<uint8_t>& out, int32_t width, int32_t height, const std::vector<Rgb8>& globalPalette,
              int32_t loopCount);
    // False when the block is not inside the canvas, has an index outside its colour
    // table, or has more than 256 colours; nothing is written then.
    bool addFrame(const GifFrameBlock& frame);
    // Writes the trailer; the bytes are a complete file afterwards.
    void finish();

private:
    void writeColourTable(const std::vector<Rgb8>& palette, int32_t bits);
    void writeWord(int32_t value);

    std::vector<uint8_t>& out_;
    int32_t width_, height_;
    std::vector<Rgb8> global_;
    int32_t globalBits_;
};

// Bits of a colour table that holds this many entries (1 to 8).
int32_t gifTableBits(size_t entries);

}  // namespace rotalux::codecs
