#pragma once
// Reading video files. The decoder and its libraries (OpenCV's video input with FFmpeg or
// GStreamer behind it, well over a hundred shared libraries) live in a module of their
// own, loaded the first time a video is opened: a program that never reads a video does
// not map them, relocate them or pay their start-up time.

#include <cstdint>
#include <memory>
#include <string>

#include "core/frame_image.h"

namespace Vortiq {

// Larger frames are refused before the decoder sees them: a tiny file can declare a frame
// size that takes gigabytes to decode.
inline constexpr int32_t kMaxVideoFrameSide = 8192;
inline constexpr int64_t kMaxVideoFramePixels = 8192LL * 8192;

// One open video file. Never throws; a decoder fault reads as the end of the file.
class VideoReader {
public:
    virtual ~VideoReader() = default;
    // The frame rate the file states, 0 when it states none.
    virtual double framesPerSecond() = 0;
    // Moves to the next frame without decoding its pixels; false at the end of the file.
    virtual bool grab() = 0;
    // Decodes the frame last grabbed; false when it holds no picture. *size is its size.
    virtual bool retrieve(rotalux::ImageSize* size) = 0;
    // Writes the frame last retrieved as RGB into width x height pixels (row pitch in
    // pixels), scaled when its own size differs; false for pixels that are not 8-bit with
    // 1, 3 or 4 channels.
    virtual bool copyTo(rotalux::Rgb8* pixels, int32_t stride, int32_t width, int32_t height) = 0;
};

// Opens a video file with the FFmpeg reader (other readers only in a build without it).
// Refused before the decoder sees them: what is not a regular file (a FIFO would block the
// reader for ever), an empty file, a video whose frames are larger than the limits above.
// Null with the reason in *reason, also when the video module cannot be loaded.
std::unique_ptr<VideoReader> openVideoReader(const std::string& file, std::string* reason = nullptr);

// Grabs, decodes and converts the next frame into target (resized to the frame's size).
bool readFrame(VideoReader& reader, rotalux::RgbImage& target);
// Decodes and converts the frame last grabbed into target (resized to the frame's size).
bool retrieveFrame(VideoReader& reader, rotalux::RgbImage& target);

// Writes the image as a JPEG file (quality 95), the pictures taken from videos and
// simulated sources; false when it cannot be written.
bool writeJpegPicture(const rotalux::RgbImage& image, const std::string& path);

// Where the video module is looked for, first found wins: beside the running program, in
// ../lib/rotalux from it (the installed layout), at its place in the build tree; only
// $ROTALUX_VIDEO_MODULE when that is set.
inline constexpr const char* kVideoModuleName = "rotalux-video.so";
// The module's one entry point, extern "C": opens file or returns null with *reason set.
using OpenVideoReaderFunction = VideoReader* (*)(const char* file, std::string* reason);
inline constexpr const char* kOpenVideoReaderSymbol = "rotaluxOpenVideoReader";

}  // namespace Vortiq
