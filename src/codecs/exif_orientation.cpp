#include "codecs/exif_orientation.h"

#include <cstring>
#include <new>

namespace rotalux::codecs::detail {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kExifHeaderSize = 6;  // "Exif\0\0"
constexpr size_t kIfdEntrySize = 12;

// Reads TIFF integers in the byte order the block declares; every read is bounds-checked
// by the caller through fits().
struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool bigEndian;

    bool fits(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
    uint16_t u16(size_t offset) const {
        return bigEndian ? static_cast<uint16_t>(data[offset] << 8 | data[offset + 1])
                         : static_cast<uint16_t>(data[offset + 1] << 8 | data[offset]);
    }
    uint32_t u32(size_t offset) const {
        uint32_t high = u16(offset + (bigEndian ? 0 : 2));
        uint32_t low = u16(offset + (bigEndian ? 2 : 0));
        return high << 16 | low;
    }
};

}  // namespace

int exifOrientation(const uint8_t* payload, size_t size) {
    if (size < kExifHeaderSize || std::memcmp(payload, "Exif\0\0", kExifHeaderSize) != 0) return 1;
    TiffReader tiff{payload + kExifHeaderSize, size - kExifHeaderSize, false};
    if (!tiff.fits(0, 8)) return 1;
    if (tiff.data[0] == 'M' && tiff.data[1] == 'M')
        tiff.bigEndian = true;
    else if (tiff.data[0] != 'I' || tiff.data[1] != 'I')
        return 1;
    if (tiff.u16(2) != 42) return 1;
    size_t ifd = tiff.u32(4);
    if (!tiff.fits(ifd, 2)) return 1;
    size_t entries = tiff.u16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        size_t entry = ifd + 2 + i * kIfdEntrySize;
        if (!tiff.fits(entry, kIfdEntrySize)) return 1;
        if (tiff.u16(entry) != kOrientationTag) continue;
        if (tiff.u16(entry + 2) != kShortType || tiff.u32(entry + 4) != 1) return 1;
        int value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

bool applyOrientation(const RgbImage& stored, int orientation, RgbImage& upright) {
    if (orientation <= 1 || orientation > 8) {
        upright = stored;
        return true;
    }
    const int32_t w = stored.width;
    const int32_t h = stored.height;
    RgbImage turned;
    try {
        turned = swapsSides(orientation) ? RgbImage(h, w) : RgbImage(w, h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Walk the stored pixels in the order they appear in the upright picture: from a corner,
    // one step per upright column and one per upright row, each along a stored row or column.
    const ptrdiff_t right = 1, down = stored.stride;
    struct Walk { int32_t cornerX, cornerY; ptrdiff_t alongRow, alongColumn; };
    const Walk walks[9] = {
        {0, 0, right, down},           {0, 0, right, down},
        {w - 1, 0, -right, down},      // 2: mirrored left-right
        {w - 1, h - 1, -right, -down}, // 3: turned 180 degrees
        {0, h - 1, right, -down},      // 4: mirrored top-bottom
        {0, 0, down, right},           // 5: transposed
        {0, h - 1, -down, right},      // 6: needs 90 degrees clockwise
        {w - 1, h - 1, -down, -right}, // 7: transversed
        {w - 1, 0, down, -right},      // 8: needs 90 degrees anticlockwise
    };
    const Walk& walk = walks[orientation];
    const Rgb8* corner = &stored.at(walk.cornerX, walk.cornerY);
    for (int32_t y = 0; y < turned.height; ++y) {
        const Rgb8* in = corner + y * walk.alongColumn;
        Rgb8* out = turned.row(y);
        for (int32_t x = 0; x < turned.width; ++x, in += walk.alongRow) out[x] = *in;
    }
    upright = std::move(turned);
    return true;
}

}  // namespace rotalux::codecs::detail
