#pragma once
// Reading JPEG and PNG files into RgbImage and writing RgbImage out as JPEG or PNG.
//
// Contracts every caller may rely on:
// - Failures are results carrying the library's own message; nothing here throws or ends
//   the process, whatever the bytes of the file.
// - The format is recognised by the file's first bytes, never by its extension.
// - A failed load leaves `out` untouched.
// - A JPEG's EXIF orientation is applied, so the picture comes back upright.
// - A PNG with transparency is composited over white: the pictures end up as JPEG frames
//   shown on light pages, and dropping alpha would instead reveal whatever colour the
//   transparent pixels happen to store (often black), which the author never saw.
// - 16-bit PNG samples are scaled to 8 bits with rounding; PNG gamma is not applied.
// - A JPEG whose data ends before its last row was decoded is refused ("damaged") instead of
//   returning a picture whose lower part is grey filler; one that lacks only its end marker
//   is accepted, since every pixel of it was decoded.
// - A save goes to a temporary file beside the target, renamed over it only when complete,
//   so a failed save never leaves a half-written picture at the path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/frame_image.h"

namespace rotalux::codecs {

// Pictures above these sizes are refused before any pixel memory is allocated, so a small
// file declaring a huge size cannot exhaust memory.
inline constexpr int32_t kMaxPictureSide = 32767;
inline constexpr int64_t kMaxPicturePixels = 100'000'000;

struct DecodeLimits {
    int32_t maxSide = kMaxPictureSide;
    int64_t maxPixels = kMaxPicturePixels;
};

enum class LoadError {
    none,
    cannotRead,   // missing or unreadable file
    notAPicture,  // empty, or neither JPEG nor PNG
    damaged,      // truncated or corrupt picture data
    tooLarge,     // declared size above the limits
    outOfMemory,
};

struct LoadResult {
    LoadError error = LoadError::none;
    std::string message;

    bool ok() const { return error == LoadError::none; }
    explicit operator bool() const { return ok(); }
    static LoadResult success() { return {}; }
    static LoadResult failure(LoadError error, std::string message) { return {error, std::move(message)}; }
};

enum class PictureFormat { unknown, jpeg, png };

// The format announced by the first bytes of a file.
PictureFormat detectPictureFormat(const uint8_t* data, size_t size);

// Loads a JPEG or PNG file at its own size, converted to RGB.
LoadResult loadPicture(const std::string& path, RgbImage& out);
LoadResult loadPictureFromMemory(const uint8_t* data, size_t size, RgbImage& out,
                                 const DecodeLimits& limits = {});

// Loads a JPEG reduced in the DCT domain by 1/2, 1/4 or 1/8: the strongest reduction whose
// upright result is still at least minWidth x minHeight (no reduction when none is). Much
// faster than a full decode followed by a resize. A PNG comes back at its full size, so
// callers need not know the format.
LoadResult loadJpegScaled(const std::string& path, int minWidth, int minHeight, RgbImage& out);

// Quality is clamped to 1..100. False with a message in *error on failure; an existing file
// at the path is then left as it was.
bool saveJpeg(const RgbImage& image, const std::string& path, int quality = 90,
              std::string* error = nullptr);
bool savePng(const RgbImage& image, const std::string& path, std::string* error = nullptr);

}  // namespace rotalux::codecs
