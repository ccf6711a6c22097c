// Feeds arbitrary bytes to the picture decoders. Any input must end in a result: no crash,
// no leak, no read outside the buffer, and no more memory than the limits allow.
#include <cstddef>
#include <cstdint>

#include "codecs/picture_codecs.h"

namespace {
// Tighter than the application's limits, so each run stays fast and small while still
// reaching every decoding path.
constexpr rotalux::codecs::DecodeLimits kFuzzLimits{4096, 4'000'000};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rotalux::RgbImage image;
    auto result = rotalux::codecs::loadPictureFromMemory(data, size, image, kFuzzLimits);
    if (result) {
        // A picture that loads has the size it claims; touching every row proves its memory.
        volatile uint8_t sum = 0;
        for (int32_t y = 0; y < image.height; ++y) sum = sum + image.row(y)[image.width - 1].red;
    } else if (!image.empty()) {
        __builtin_trap();  // a failed load must leave the target untouched
    }
    return 0;
}
