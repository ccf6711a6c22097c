#pragma once
// The strip of key-frame thumbnails shared by the main window and the editing dialogs,
// without a widget: where its row of thumbnails lies for a scroll position, which thumbnail
// a click hits, where the selection frame goes, and the visible thumbnails put together in
// one picture that a widget draws with one transfer.

#include <cstdint>
#include <functional>
#include <optional>

#include "core/frame_image.h"

namespace rotalux {

// The strip of key-frame thumbnails and its scroll bar (positions 0..100). The offset is
// how many pixels of the row of thumbnails lie left of the strip.
class KeyFrameStrip {
public:
    static constexpr int32_t kMaxPosition = 100;

    void setGeometry(int32_t thumbWidth, int32_t stripWidth);
    void setCount(int32_t count) { count_ = count < 0 ? 0 : count; }
    int32_t count() const { return count_; }
    int32_t thumbWidth() const { return thumbWidth_; }
    int32_t stripWidth() const { return stripWidth_; }

    int32_t position() const { return position_; }
    void setPosition(int32_t position);
    void scrollBy(int32_t units) { setPosition(position_ + units); }
    int32_t offset() const;

    // Scrolls so that thumbnail index is visible (the last one flush with the right edge,
    // the first at 0).
    void scrollToShow(int32_t index);
    // The thumbnail under x (strip pixels), or -1 beyond the last one.
    int32_t indexAt(int32_t x) const;
    // Left edge of thumbnail index in strip pixels (negative when scrolled off).
    int32_t thumbnailX(int32_t index) const { return index * thumbWidth_ - offset(); }

    // The green frame around the selected thumbnail: present when one of its vertical edges
    // lies within the strip.
    struct Frame {
        int32_t left, top, right, bottom;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    std::optional<Frame> selectionFrame(int32_t index, int32_t stripHeight) const;

private:
    int32_t excess() const { return count_ * thumbWidth_ - stripWidth_; }

    int32_t thumbWidth_ = 0;
    int32_t stripWidth_ = 0;
    int32_t count_ = 0;
    int32_t position_ = 0;
};

// A key frame's thumbnail at the strip's thumbnail size, or null when it has none.
using StripThumbnail = std::function<const RgbImage*(int32_t index)>;

// The thumbnails visible at the strip's scroll position side by side in `picture` (resized
// to the strip's width by `height`) on the background colour; the one cut by the left edge
// starts with the columns still in view, what lies beyond the right edge is left out. A
// missing thumbnail leaves its place in `missing`, or in the background when none is given.
void composeStripPicture(const KeyFrameStrip& strip, int32_t height, const StripThumbnail& thumbnailAt,
                         Rgb8 background, std::optional<Rgb8> missing, RgbImage& picture);

}  // namespace rotalux
