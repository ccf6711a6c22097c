/*
 * Scales a picture size down to the preview limits, height first and then width, each step keeping
 * the picture's own aspect ratio; a size already inside both limits comes back unchanged.
 */
#include "edit/preview_layout.h"

#include <algorithm>

namespace Vortiq {

rotalux::ImageSize previewSize(rotalux::ImageSize picture, rotalux::ImageSize screen, const PreviewLimits& limits) {
    if (picture.width <= 0 || picture.height <= 0) return {limits.maxWidth > 0 ? limits.maxWidth : 640, limits.maxHeight};
    // The height limit is never below 120, even on tiny screens; with a 768-high screen and margin
    // 242, min(480, 526) gives 480.
    const int32_t heightLimit = std::max(120, std::min(limits.maxHeight, screen.height - limits.heightMargin));
    rotalux::ImageSize size = picture;
    if (size.height > heightLimit) {
        size.height = heightLimit;
        size.width = static_cast<int32_t>(double(heightLimit) / picture.height * picture.width);
    }
    if (limits.maxWidth > 0) {
        const int32_t widthLimit = std::max(160, std::min(limits.maxWidth, screen.width - limits.widthMargin));
        if (size.width > widthLimit) {
            size.width = widthLimit;
            size.height = static_cast<int32_t>(double(widthLimit) / picture.width * picture.height);
        }
    }
    return size;
}

}  // namespace Vortiq
