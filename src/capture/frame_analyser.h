#pragma once
// Questions the capture engine asks about two frames: which blocks changed, how different
// they are in total, and whether something reached into the picture from its edge.
// Pixel differences weigh red, green and blue by 19595, 38470 and 7471 over 65536.

#include <cstdint>

#include "core/frame_image.h"
#include "core/settings.h"

namespace Vortiq {

using rotalux::ByteImage;
using rotalux::RgbImage;

class FrameAnalyser {
public:
    // Reads System/ImageBlockChangedThreshold (25) and System/ImageBlockSize (15); a block
    // size below 1 counts as 1.
    explicit FrameAnalyser(rotalux::Settings& settings = rotalux::Settings::instance());

    // Called when a source is attached: remembers the frame size and sizes the map.
    void setFrameSize(int32_t width, int32_t height);
    int32_t frameWidth() const { return frameWidth_; }
    int32_t frameHeight() const { return frameHeight_; }
    ByteImage& map() { return map_; }
    double changedBlockThreshold() const { return changedBlockThreshold_; }
    int32_t blockSize() const { return blockSize_; }

    // out[i] = truncated weighted |difference| of pixel i, over current's width x height.
    // out should already have that size; it is resized when it has not. Frames of different
    // sizes have no difference map: false, and out is left as it was.
    static bool differenceMap(const RgbImage& current, const RgbImage& reference, ByteImage& out);
    // True when every block of the map has a mean below the changed-block threshold.
    bool isUnchanged(const ByteImage& map) const;
    // A block size below 1 counts as 1. An empty map is unchanged.
    static bool isUnchanged(const ByteImage& map, int32_t blockSize, double threshold);
    // isUnchanged of the difference map of current against reference, with the map made
    // and tested one band of blocks at a time so that a changed picture is recognised after
    // its first changed band. scratch is resized to current; it holds the map only as far
    // as it was made. Frames of different sizes are not unchanged.
    static bool isUnchanged(const RgbImage& current, const RgbImage& reference, int32_t blockSize,
                            double threshold, ByteImage& scratch);
    // Sum over all pixels of the weighted |differences|, untruncated and exact. 0 means
    // identical; frames of different sizes are infinitely different.
    static long double totalDifference(const RgbImage& a, const RgbImage& b);
    // Mean of the map over [x0, x1) x [y0, y1), counting only pixels inside the map; 0 when
    // no pixel of the rectangle is inside.
    static double regionMean(const ByteImage& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // A connected region of more than handThreshold changed blocks touching the border.
    // A block size below 1 counts as 1.
    static bool handDetected(const ByteImage& map, int32_t blockSize, double threshold,
                             int32_t handThreshold);

private:
    rotalux::Settings* settings_;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    double changedBlockThreshold_;
    int32_t blockSize_;
    ByteImage map_;
};

}  // namespace Vortiq
