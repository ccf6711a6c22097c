/*
 * Derives size and pixel-format choices from a device's frame size ranges, looking only at pixel
 * formats the converter handles. Discrete and stepwise ranges are both tested through onSteps, and
 * stepwise ranges are sampled at a fixed list of common sizes. closestSize matches a wanted size
 * against the resulting list. choosePixelFormat ranks formats by their position in
 * convertiblePixelFormats() and by the frame rate reported by the caller's query.
 */
#include "devices/v4l2/format_choice.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "devices/v4l2/pixel_converter.h"

namespace Vortiq {
namespace {

// Sizes worth offering from a stepwise range (which may allow thousands).
constexpr FrameSize kCommonSizes[] = {{160, 120},  {320, 240},  {352, 288},  {640, 360},   {640, 480},
                                      {800, 600},  {960, 540},  {1024, 768}, {1280, 720},  {1280, 960},
                                      {1280, 1024}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

bool onSteps(const FrameSizeRange& range, FrameSize size) {
    if (size.width < range.minimum.width || size.width > range.maximum.width) return false;
    if (size.height < range.minimum.height || size.height > range.maximum.height) return false;
    // A step of 0 or less counts as 1. Example: for a range of 160x120 to 1280x960 with step 16x8,
    // 640x480 fits, since (640-160)%16 and (480-120)%8 are both 0.
    return (size.width - range.minimum.width) % std::max(1, range.stepWidth) == 0 &&
           (size.height - range.minimum.height) % std::max(1, range.stepHeight) == 0;
}

int preferenceRank(uint32_t pixelFormat) {
    auto formats = convertiblePixelFormats();
    // A format missing from the list gets the list's length, so it ranks after every listed
    // format.
    return static_cast<int>(std::find(formats.begin(), formats.end(), pixelFormat) - formats.begin());
}

}  // namespace

std::vector<FormatOffer> readFormatOffers(V4l2Device& device) {
    std::vector<FormatOffer> offers;
    for (uint32_t pixelFormat : device.pixelFormats()) {
        if (!isConvertible(pixelFormat)) continue;
        offers.push_back({pixelFormat, device.frameSizes(pixelFormat)});
    }
    return offers;
}

std::vector<FrameSize> offeredSizes(const std::vector<FormatOffer>& offers) {
    std::set<FrameSize> sizes;
    auto add = [&sizes](FrameSize size) {
        if (size.width > 0 && size.height > 0) sizes.insert(size);
    };
    for (const FormatOffer& offer : offers) {
        for (const FrameSizeRange& range : offer.sizes) {
            add(range.minimum);
            add(range.maximum);
            if (range.single()) continue;
            for (FrameSize common : kCommonSizes)
                if (onSteps(range, common)) add(common);
        }
    }
    return {sizes.begin(), sizes.end()};
}

bool offersSize(const FormatOffer& offer, FrameSize size) {
    return std::any_of(offer.sizes.begin(), offer.sizes.end(),
                       [size](const FrameSizeRange& range) { return onSteps(range, size); });
}

std::optional<FrameSize> closestSize(const std::vector<FrameSize>& sizes, FrameSize wanted) {
    std::optional<FrameSize> best;
    int64_t bestDistance = 0;
    for (FrameSize size : sizes) {
        // Computed in 64 bits so the differences cannot overflow. For a wanted 700x500, the size
        // 640x480 is at distance 60+20=80.
        int64_t distance = std::llabs(int64_t{size.width} - wanted.width) + std::llabs(int64_t{size.height} - wanted.height);
        // On equal distance the larger area wins: for a wanted 700x500, both 640x480 and 760x520
        // are at distance 80, and 760x520 is picked.
        bool larger = best && int64_t{size.width} * size.height > int64_t{best->width} * best->height;
        if (!best || distance < bestDistance || (distance == bestDistance && larger)) {
            best = size;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<uint32_t> choosePixelFormat(const std::vector<FormatOffer>& offers, FrameSize size, double wantedRate,
                                          const FrameRateQuery& rateOf) {
    std::optional<uint32_t> bestReaching;
    std::optional<uint32_t> fastest;
    double fastestRate = -1;
    for (const FormatOffer& offer : offers) {
        if (!offersSize(offer, size)) continue;
        // Rates are queried only when one is wanted. Without a wanted rate every format reaches
        // it, and only the preference rank decides.
        double rate = wantedRate > 0 ? rateOf(offer.pixelFormat, size) : 0;
        // Drivers round 30 frames per second to 29.97 and the like.
        bool reaches = wantedRate <= 0 || rate == 0 || rate >= wantedRate * 0.95;
        if (reaches && (!bestReaching || preferenceRank(offer.pixelFormat) < preferenceRank(*bestReaching)))
            bestReaching = offer.pixelFormat;
        // A strict comparison keeps the first format among equal rates. With no wanted rate every
        // rate is 0, so fastest is the first offer that has the size.
        if (rate > fastestRate) {
            fastestRate = rate;
            fastest = offer.pixelFormat;
        }
    }
    return bestReaching ? bestReaching : fastest;
}

}  // namespace Vortiq
