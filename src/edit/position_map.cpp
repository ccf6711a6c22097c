/*
 * Keeps, for every pixel of the turned picture, the coordinates of the original pixel it comes
 * from, stored as 16-bit values. apply composes one more turn or flip onto the map, and transform
 * copies pixels through it. A picture size outside 1..kMaxSide leaves the map empty, and then
 * apply does nothing and transform fails.
 */
#include "edit/position_map.h"

#include <utility>

namespace Vortiq {

PositionMap::PositionMap(rotalux::ImageSize picture) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxSide || picture.height > kMaxSide) return;
    original_ = size_ = picture;
    entries_.resize(size_t(picture.width) * picture.height);
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            entries_[size_t(y) * picture.width + x] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
}

bool PositionMap::isIdentity() const {
    if (!(size_.width == original_.width && size_.height == original_.height)) return false;
    for (int32_t y = 0; y < size_.height; ++y)
        for (int32_t x = 0; x < size_.width; ++x) {
            const Entry e = entries_[size_t(y) * size_.width + x];
            if (e.x != x || e.y != y) return false;
        }
    return true;
}

rotalux::ImagePoint PositionMap::sourceAt(int32_t x, int32_t y) const {
    const Entry e = entries_[size_t(y) * size_.width + x];
    return {e.x, e.y};
}

void PositionMap::apply(Turn turn) {
    if (entries_.empty()) return;
    // The old map moves into previous_ and is read from, so entries_ can be refilled in place.
    std::swap(previous_, entries_);
    const int32_t wp = size_.width;
    const int32_t hp = size_.height;
    // Quarter turns swap width and height; wc, the new width, indexes entries_.
    if (turn == Turn::clockwise || turn == Turn::counterClockwise) std::swap(size_.width, size_.height);
    entries_.resize(previous_.size());
    const int32_t wc = size_.width;
    for (int32_t y = 0; y < hp; ++y) {
        const Entry* row = previous_.data() + size_t(y) * wp;
        for (int32_t x = 0; x < wp; ++x) {
            int32_t nx = x;
            int32_t ny = y;
            switch (turn) {
                // In a 4 x 2 picture turned clockwise, the pixel (0,0) lands at (1,0) of the 2 x 4
                // result.
                case Turn::clockwise: nx = hp - 1 - y; ny = x; break;
                case Turn::counterClockwise: nx = y; ny = wp - 1 - x; break;
                case Turn::halfTurn: nx = wp - 1 - x; ny = hp - 1 - y; break;
                case Turn::flipVertical: ny = hp - 1 - y; break;
                case Turn::flipHorizontal: nx = wp - 1 - x; break;
            }
            entries_[size_t(ny) * wc + nx] = row[x];
        }
    }
}

bool PositionMap::transform(const rotalux::RgbImage& source, rotalux::RgbImage& target) const {
    // Only pictures of the original size can be read through the map.
    if (entries_.empty() || source.width != original_.width || source.height != original_.height) return false;
    target.resize(size_.width, size_.height);
    for (int32_t y = 0; y < size_.height; ++y) {
        const Entry* entry = entries_.data() + size_t(y) * size_.width;
        rotalux::Rgb8* out = target.pixels + size_t(y) * target.stride;
        for (int32_t x = 0; x < size_.width; ++x)
            out[x] = source.pixels[size_t(entry[x].y) * source.stride + entry[x].x];
    }
    return true;
}

}  // namespace Vortiq
