#pragma once
// Which of a device's formats to ask for: the sizes it offers across the formats the
// capture layer can convert, the offered size closest to a wanted one, and the pixel
// format to use at a size.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "devices/v4l2/v4l2_device.h"

namespace Vortiq {

struct FormatOffer {
    uint32_t pixelFormat = 0;
    std::vector<FrameSizeRange> sizes;
};

// The device's convertible formats with their sizes, in the driver's order.
std::vector<FormatOffer> readFormatOffers(V4l2Device& device);

// The distinct sizes with non-zero width and height, smallest first. A stepwise range
// contributes its smallest and largest size and the common sizes that lie on its steps.
std::vector<FrameSize> offeredSizes(const std::vector<FormatOffer>& offers);
bool offersSize(const FormatOffer& offer, FrameSize size);

// The size nearest to wanted (smallest sum of width and height differences; the larger
// size on a tie); nothing for an empty list.
std::optional<FrameSize> closestSize(const std::vector<FrameSize>& sizes, FrameSize wanted);

// The highest frame rate of a format at a size; 0 when unknown.
using FrameRateQuery = std::function<double(uint32_t pixelFormat, FrameSize size)>;

// The pixel format to ask for at the size: among the formats offering it, one that reaches
// wantedRate (0: any rate; an unknown rate counts as reaching it), preferring uncompressed
// formats; when none reaches it, the fastest. Nothing when no format offers the size.
std::optional<uint32_t> choosePixelFormat(const std::vector<FormatOffer>& offers, FrameSize size, double wantedRate,
                                          const FrameRateQuery& rateOf);

}  // namespace Vortiq
