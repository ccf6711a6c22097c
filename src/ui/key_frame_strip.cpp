/*
 * Implements the strip's scroll arithmetic and picture composition. Scroll positions 0..100 map
 * linearly onto the excess, the row's width beyond the strip (count × thumbWidth − stripWidth).
 * Hit testing, the selection frame and composition all place thumbnails through offset(), so the
 * geometry, count and position must be set before these are asked.
 */
#include "ui/key_frame_strip.h"

#include <algorithm>
#include <cstring>

namespace rotalux {

namespace {

// Truncates toward zero rather than rounding down, so a negative result moves toward 0.
int32_t truncated(double value) { return static_cast<int32_t>(value); }

}  // namespace

void KeyFrameStrip::setGeometry(int32_t thumbWidth, int32_t stripWidth) {
    // Negative sizes clamp to 0. A thumb width of 0 makes scrollToShow, indexAt and composition do
    // nothing.
    thumbWidth_ = std::max(0, thumbWidth);
    stripWidth_ = std::max(0, stripWidth);
}

void KeyFrameStrip::setPosition(int32_t position) { position_ = std::clamp(position, 0, kMaxPosition); }

int32_t KeyFrameStrip::offset() const {
    // When the thumbnails fit (excess ≤ 0) there is nothing to scroll. Example: 10 thumbs of 80 in
    // a 500 strip give excess 300; position 50 gives offset 150, and position 100 gives offset
    // 300, which ends the last thumb at 800 − 300 = 500.
    const int32_t e = excess();
    // Integer arithmetic keeps the last position flush with the right edge.
    return e <= 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(position_) * e / kMaxPosition);
}

void KeyFrameStrip::scrollToShow(int32_t index) {
    const int32_t e = excess();
    if (e <= 0 || thumbWidth_ <= 0) return;
    // With excess 300, one unit is 3 pixels.
    const double unit = static_cast<double>(e) / kMaxPosition;  // pixels per scroll unit
    const int32_t x = index * thumbWidth_ - offset();
    const int32_t halfThumb = thumbWidth_ / 2;
    // This branch handles a thumbnail that starts right of 9 but reaches within 10 pixels of the
    // right border. It scrolls it half a thumbnail further in. Example (excess 300, offset 0,
    // index 6): x = 480, shift 40 + 480 + 80 − 500 = 100 px, 100 / 3 → position 33, offset 99, so
    // the thumb now spans 381..461.
    if (x > 9 && x + thumbWidth_ > stripWidth_ - 10) {
        position_ = std::min(kMaxPosition, truncated(position_ + (halfThumb + x + thumbWidth_ - stripWidth_) / unit));
    } else if (x <= 9) {
        // A thumbnail starting at or left of 9, even one fully visible, is moved right until its
        // left edge sits half a thumbnail in; the position is clamped at 0.
        position_ = std::max(0, truncated(position_ - (halfThumb - x) / unit));
    }
}

int32_t KeyFrameStrip::indexAt(int32_t x) const {
    if (thumbWidth_ <= 0 || x < 0) return -1;
    // Only the count bounds the result; an x past the strip's width still maps onto a later
    // thumbnail.
    const int32_t index = (offset() + x) / thumbWidth_;
    return index < count_ ? index : -1;
}

std::optional<KeyFrameStrip::Frame> KeyFrameStrip::selectionFrame(int32_t index, int32_t stripHeight) const {
    if (index < 0 || index >= count_) return std::nullopt;
    const int32_t left = thumbnailX(index);
    const int32_t right = left + thumbWidth_;
    // An edge exactly on the far border does not count: its frame would have no width.
    const bool leftInside = left >= 0 && left < stripWidth_;
    const bool rightInside = right > 0 && right <= stripWidth_;
    if (!leftInside && !rightInside) return std::nullopt;
    // The frame sits 1 pixel inside the thumbnail; an edge outside the strip is replaced by the
    // border at 1 or stripWidth − 1. Example: thumb 80 at left −30 gives Frame{1, 1, 49, h − 1}.
    return Frame{leftInside ? left + 1 : 1, 1, rightInside ? right - 1 : stripWidth_ - 1, stripHeight - 1};
}

void composeStripPicture(const KeyFrameStrip& strip, int32_t height, const StripThumbnail& thumbnailAt,
                         Rgb8 background, std::optional<Rgb8> missing, RgbImage& picture) {
    const int32_t stripWidth = strip.stripWidth();
    const int32_t thumbWidth = strip.thumbWidth();
    picture.resize(stripWidth, std::max(0, height));
    // The background is filled first, so gaps and the area past the last thumbnail keep it.
    for (int32_t y = 0; y < picture.height; ++y) std::fill_n(picture.row(y), stripWidth, background);
    if (thumbWidth <= 0 || picture.empty()) return;
    // Starts at the first thumbnail overlapping the left edge: offset 150 with thumb 80 starts at
    // index 1.
    for (int32_t index = strip.offset() / thumbWidth; index < strip.count(); ++index) {
        const int32_t x = strip.thumbnailX(index);
        // Thumbnails lie left to right, so the first one starting past the right edge ends the
        // loop.
        if (x >= stripWidth) break;
        const RgbImage* thumb = thumbnailAt(index);
        if (thumb == nullptr || thumb->empty()) {
            if (!missing) continue;
            const int32_t from = std::max(0, x);
            const int32_t to = std::min(stripWidth, x + thumbWidth);
            for (int32_t y = 0; y < picture.height && to > from; ++y) std::fill_n(picture.row(y) + from, to - from, *missing);
            continue;
        }
        // from skips columns cut off at the left edge, and to stops at the thumbnail's own width
        // or the strip's right edge. Example: x = −70 copies columns 70..79 into strip columns
        // 0..9.
        const int32_t from = std::max(0, -x);
        const int32_t to = std::min(thumb->width, stripWidth - x);
        if (to <= from) continue;
        // Rows stop at the shorter of picture and thumbnail, so a short thumbnail leaves
        // background below it.
        for (int32_t y = 0; y < std::min(picture.height, thumb->height); ++y)
            std::memcpy(picture.row(y) + x + from, thumb->row(y) + from, (to - from) * sizeof(Rgb8));
    }
}

}  // namespace rotalux
