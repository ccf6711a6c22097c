#pragma once
// Camera pixel formats (YUYV, MJPEG and the other formats webcams send) to RGB frames,
// through libv4lconvert. Independent of any device, so recorded or simulated buffers
// convert exactly like live ones.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/frame_image.h"
#include "devices/v4l2/v4l2_types.h"

struct v4lconvert_data;

namespace Vortiq {

// The formats the capture layer negotiates, in order of preference at equal frame rate:
// uncompressed first, since they carry no compression artefacts into the key frames.
std::span<const uint32_t> convertiblePixelFormats();
bool isConvertible(uint32_t pixelFormat);
bool isCompressed(uint32_t pixelFormat);

// One converter per thread: libv4lconvert keeps decoder state between frames.
class PixelConverter {
public:
    PixelConverter();
    ~PixelConverter();
    PixelConverter(const PixelConverter&) = delete;
    PixelConverter& operator=(const PixelConverter&) = delete;

    // False when libv4lconvert could not be set up (no conversion will succeed).
    bool valid() const { return data_ != nullptr; }

    // Converts one frame of the format to target, which must already be format.width x
    // format.height; rows come out top first, pixels red, green, blue. False (target's
    // pixels then undefined, message in lastError) for a damaged or short frame.
    bool convert(const StreamFormat& format, const uint8_t* data, size_t size, rotalux::RgbImage& target);
    const std::string& lastError() const { return lastError_; }

private:
    v4lconvert_data* data_ = nullptr;
    std::string lastError_;
};

// "YUYV", "MJPG" ...
std::string fourccText(uint32_t pixelFormat);

}  // namespace Vortiq
