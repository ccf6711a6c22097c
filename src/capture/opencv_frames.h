#pragma once
// OpenCV delivers video frames as BGR (or grey, or BGRA) matrices; the capture subsystem
// works on RGB frame images. Also the JPEG writer of frames taken from videos and
// simulated sources (the project's codec, at the quality video pictures have always had).

#include <cstdint>
#include <string>

#include "core/frame_image.h"

namespace cv {
class Mat;
class VideoCapture;
}  // namespace cv

namespace Vortiq {

// Opens a video file with the FFmpeg reader. Left to choose, OpenCV would also try its
// image-sequence reader, which takes a name such as "shot_01.avi" for a numbered series of
// pictures. Other readers are tried only in a build without FFmpeg. Never throws.
// Refused before the decoder sees them: what is not a regular file (a FIFO would block the
// reader for ever), an empty file, and a video whose frames are larger than
// kMaxVideoFrameSide on a side or kMaxVideoFramePixels in all (a tiny file can declare a
// frame size that takes gigabytes to decode). False with the reason in *reason.
inline constexpr int32_t kMaxVideoFrameSide = 8192;
inline constexpr int64_t kMaxVideoFramePixels = 8192LL * 8192;
bool openVideoFile(cv::VideoCapture& capture, const std::string& file, std::string* reason = nullptr);

// Resizes target to the frame's size and fills it; false for an empty frame or one whose
// pixels are not 8-bit with 1, 3 or 4 channels.
bool toRgbImage(const cv::Mat& frame, rotalux::RgbImage& target);

// Writes the image as a JPEG file (quality 95); false when it cannot be written.
bool writeJpegPicture(const rotalux::RgbImage& image, const std::string& path);

}  // namespace Vortiq
