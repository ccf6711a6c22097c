/*
 * Converts captured frames in a fixed set of V4L2 pixel formats into packed RGB24 images through
 * libv4lconvert. The converter is created against a stub table of device operations instead of a
 * real file descriptor, so libv4lconvert sees only a capture device that answers the capability
 * query. convert() builds source and destination v4l2_format descriptions from the stream format.
 * It rejects targets of the wrong shape and uncompressed frames too short for their size, and then
 * lets libv4lconvert write the pixels straight into the target image.
 */
#include "devices/v4l2/pixel_converter.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Vortiq {
namespace {

// The order matters: format choice prefers earlier entries, so the uncompressed formats come
// before the two JPEG variants.
constexpr uint32_t kConvertible[] = {
    V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24,  V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_YVYU,
    V4L2_PIX_FMT_UYVY,  V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_NV12,
    V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_GREY,  V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG,
};

// libv4lconvert insists on a device to ask about itself; this one is a plain capture
// device without formats or controls, so conversion depends on nothing but the frame.
int noDeviceIoctl(void*, int, unsigned long request, void* argument) {
    // Only the capability query succeeds; every other request fails with EINVAL.
    if (request == VIDIOC_QUERYCAP) {
        auto* capability = static_cast<v4l2_capability*>(argument);
        std::memset(capability, 0, sizeof *capability);
        std::strcpy(reinterpret_cast<char*>(capability->driver), "rotalux");
        std::strcpy(reinterpret_cast<char*>(capability->card), "converter");
        // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
        capability->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
        capability->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

// Value-initialised: the unused and reserved entries stay null, as the plugin API asks.
libv4l_dev_ops noDeviceOps() {
    libv4l_dev_ops ops{};
    ops.ioctl = noDeviceIoctl;
    return ops;
}

// A single table, built once, that every PixelConverter passes to libv4lconvert.
const libv4l_dev_ops kNoDeviceOps = noDeviceOps();

v4l2_format captureFormat(uint32_t pixelFormat, int32_t width, int32_t height, uint32_t bytesPerLine,
                          uint32_t imageSize) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.bytesperline = bytesPerLine;
    format.fmt.pix.sizeimage = imageSize;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    return format;
}

// The bytes an uncompressed frame must have; 0 for compressed frames (whose decoder checks
// its own input).
size_t minimumFrameBytes(const StreamFormat& format) {
    auto width = static_cast<size_t>(format.width);
    auto height = static_cast<size_t>(format.height);
    size_t line = format.bytesPerLine;
    switch (format.pixelFormat) {
        case V4L2_PIX_FMT_RGB24:
        // Takes the larger of the reported line length and the packed one, so a zero bytesPerLine
        // still demands a full frame: RGB24 at 640x480 needs 1920*480=921600 bytes.
        case V4L2_PIX_FMT_BGR24: return std::max(line, width * 3) * height;
        case V4L2_PIX_FMT_YUYV:
        case V4L2_PIX_FMT_YVYU:
        case V4L2_PIX_FMT_UYVY:
        case V4L2_PIX_FMT_RGB565: return std::max(line, width * 2) * height;
        case V4L2_PIX_FMT_GREY: return std::max(line, width) * height;
        case V4L2_PIX_FMT_YUV420:
        case V4L2_PIX_FMT_YVU420:
        // 4:2:0 formats carry a luma plane plus chroma at half its size, 1.5 times in all: 640x480
        // needs 460800 bytes.
        case V4L2_PIX_FMT_NV12: return std::max(line, width) * height * 3 / 2;
        default: return 0;
    }
}

}  // namespace

std::span<const uint32_t> convertiblePixelFormats() { return kConvertible; }

bool isConvertible(uint32_t pixelFormat) {
    return std::find(std::begin(kConvertible), std::end(kConvertible), pixelFormat) != std::end(kConvertible);
}

bool isCompressed(uint32_t pixelFormat) {
    return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG;
}

std::string fourccText(uint32_t pixelFormat) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        char c = static_cast<char>((pixelFormat >> shift) & 0xff);
        // Bytes are read from the lowest byte up, and any byte outside printable ASCII becomes
        // '?', so the result is always four characters.
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text;
}

// -1 and nullptr give no real descriptor, so every device request goes to the stub table. A null
// result leaves data_ null, and convert() then always fails.
PixelConverter::PixelConverter() : data_(v4lconvert_create_with_dev_ops(-1, nullptr, &kNoDeviceOps)) {
    if (data_ == nullptr) lastError_ = "libv4lconvert could not be set up";
}

PixelConverter::~PixelConverter() {
    if (data_ != nullptr) v4lconvert_destroy(data_);
}

bool PixelConverter::convert(const StreamFormat& format, const uint8_t* data, size_t size, rotalux::RgbImage& target) {
    if (data_ == nullptr) return false;
    // The stride must equal the width because libv4lconvert writes rgbLine bytes per row with no
    // gaps between rows.
    if (target.width != format.width || target.height != format.height || target.stride != target.width ||
        target.empty()) {
        lastError_ = "target image does not have the frame's size";
        return false;
    }
    uint32_t rgbLine = static_cast<uint32_t>(format.width) * 3;
    uint32_t rgbSize = rgbLine * static_cast<uint32_t>(format.height);
    v4l2_format source = captureFormat(format.pixelFormat, format.width, format.height, format.bytesPerLine,
                                       format.imageSize != 0 ? format.imageSize : static_cast<uint32_t>(size));
    v4l2_format destination = captureFormat(V4L2_PIX_FMT_RGB24, format.width, format.height, rgbLine, rgbSize);
    // libv4lconvert trusts the frame to hold the whole image; a frame cut short by the
    // driver is refused here rather than read beyond its end.
    if (size < minimumFrameBytes(format)) {
        lastError_ = "short " + fourccText(format.pixelFormat) + " frame";
        return false;
    }
    // libv4lconvert takes the source as a non-const pointer, hence the const_cast.
    int written = v4lconvert_convert(data_, &source, &destination, const_cast<uint8_t*>(data),
                                     static_cast<int>(size), reinterpret_cast<uint8_t*>(target.pixels),
                                     static_cast<int>(rgbSize));
    // Anything short of a full RGB image counts as failure, including a negative result: 640x480
    // must yield 921600 bytes.
    if (written < static_cast<int>(rgbSize)) {
        const char* message = v4lconvert_get_error_message(data_);
        lastError_ = message != nullptr && *message != '\0' ? message : "conversion failed";
        while (!lastError_.empty() && (lastError_.back() == '\n' || lastError_.back() == ' ')) lastError_.pop_back();
        return false;
    }
    return true;
}

}  // namespace Vortiq
