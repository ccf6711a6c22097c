#pragma once
// Rotate and flip as a map of positions: each turn or mirror only rearranges the map (one
// pass over W x H entries), and the pictures are transformed once through the final map.

#include <cstdint>
#include <vector>

#include "core/frame_image.h"

namespace Vortiq {

enum class Turn { clockwise, counterClockwise, halfTurn, flipVertical, flipHorizontal };

class PositionMap {
public:
    // The largest side a map can address (entries are 16-bit).
    static constexpr int32_t kMaxSide = 65535;

    PositionMap() = default;
    // The identity map of a picture of this size; empty when a side is 0 or above kMaxSide.
    explicit PositionMap(rotalux::ImageSize picture);

    rotalux::ImageSize size() const { return size_; }
    rotalux::ImageSize originalSize() const { return original_; }
    bool empty() const { return entries_.empty(); }
    bool isIdentity() const;
    // The source pixel shown at (x, y) of the current size.
    rotalux::ImagePoint sourceAt(int32_t x, int32_t y) const;

    void apply(Turn turn);

    // The picture through the map; the source must have the map's original size.
    bool transform(const rotalux::RgbImage& source, rotalux::RgbImage& target) const;

private:
    struct Entry {
        uint16_t x;
        uint16_t y;
    };
    rotalux::ImageSize original_;
    rotalux::ImageSize size_;
    std::vector<Entry> entries_;
    std::vector<Entry> previous_;
};

}  // namespace Vortiq
