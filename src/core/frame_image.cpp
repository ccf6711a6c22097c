/*
 * Copies rectangles between shared-pixel images, either colour to colour or colour to grey. Both
 * copy overloads first go through checkRectangle, which turns kWholeImage into the source size and
 * refuses, with one stderr line, any rectangle that leaves either image. Rows are moved only after
 * that check passes.
 */
#include "core/frame_image.h"

#include <cstdio>
#include <cstring>

namespace rotalux {
namespace {

bool rectangleFits(ImageSize image, ImageSize rect, ImagePoint origin) {
    if (origin.x < 0 || origin.y < 0 || rect.width < 0 || rect.height < 0) return false;
    // Widening to 64 bits keeps the sum from overflowing: origin x 2147483000 plus width 1000
    // would wrap negative in int32 and wrongly pass.
    return static_cast<int64_t>(origin.x) + rect.width <= image.width &&
           static_cast<int64_t>(origin.y) + rect.height <= image.height;
}

void reportBadCopy(ImageSize source, ImageSize target, ImageSize rect, ImagePoint from, ImagePoint to) {
    std::fprintf(stderr, "bad copy: [%d %d] [%d %d] [%d %d] [%d %d] [%d %d]\n", source.width,
                 source.height, target.width, target.height, rect.width, rect.height, from.x, from.y,
                 to.x, to.y);
}

template <typename Target>
bool checkRectangle(const RgbImage& source, const Target& target, ImageSize& size, ImagePoint from,
                    ImagePoint to) {
    // size is taken by reference so the caller's row loop uses the real source size rather than
    // the -1 marker.
    if (size == kWholeImage) size = source.size();
    if (!rectangleFits(source.size(), size, from) || !rectangleFits(target.size(), size, to)) {
        reportBadCopy(source.size(), target.size(), size, from, to);
        return false;
    }
    return true;
}

}  // namespace

bool copy(const RgbImage& source, RgbImage& target, ImageSize size, ImagePoint from, ImagePoint to) {
    if (!checkRectangle(source, target, size, from, to)) return false;
    // An empty rectangle passes the check and is accepted with nothing to copy.
    if (size.width == 0 || size.height == 0) return true;
    // Only when both images are unpadded (stride equals width), the same size and copied whole
    // from the origin are the pixels one contiguous run that a single memmove can cover.
    bool wholeBlock = source.size() == target.size() && size == source.size() && from == ImagePoint{} &&
                      to == ImagePoint{} && source.stride == source.width && target.stride == target.width;
    if (wholeBlock) {
        std::memmove(target.pixels, source.pixels,
                     static_cast<size_t>(size.width) * size.height * sizeof(Rgb8));
        return true;
    }
    // Moving a rectangle downwards inside one block would overwrite source rows before they
    // are read when walking top to bottom; walking bottom to top keeps them intact.
    const bool bottomUp = source.pixels == target.pixels && to.y > from.y;
    for (int32_t i = 0; i < size.height; ++i) {
        // For a height of 3, walking bottom up visits rows 2, 1, 0.
        const int32_t y = bottomUp ? size.height - 1 - i : i;
        // memmove rather than memcpy, because a source and target row can overlap when both images
        // share one block.
        std::memmove(target.row(to.y + y) + to.x, source.row(from.y + y) + from.x,
                     static_cast<size_t>(size.width) * sizeof(Rgb8));
    }
    return true;
}

bool copy(const RgbImage& source, ByteImage& target, ImageSize size, ImagePoint from, ImagePoint to) {
    if (!checkRectangle(source, target, size, from, to)) return false;
    for (int32_t y = 0; y < size.height; ++y) {
        const Rgb8* in = source.row(from.y + y) + from.x;
        uint8_t* out = target.row(to.y + y) + to.x;
        for (int32_t x = 0; x < size.width; ++x) out[x] = greyOf(in[x]);
    }
    return true;
}

}  // namespace rotalux
