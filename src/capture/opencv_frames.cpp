/*
 * Bridges OpenCV and the project's frame images. It opens video files after checks made before any
 * decoder runs, converts 8-bit frames with 1, 3 or 4 channels to RGB straight into the target
 * image, and writes frames as JPEG. Each failure returns false rather than throwing, and
 * openVideoFile also releases the capture and reports the reason.
 */
#include "capture/opencv_frames.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

#include "codecs/picture_codecs.h"

namespace Vortiq {

bool openVideoFile(cv::VideoCapture& capture, const std::string& file, std::string* reason) {
    // Every refusal goes through fail, so no half-opened capture is left behind.
    auto fail = [&](std::string text) {
        if (reason) *reason = std::move(text);
        capture.release();
        return false;
    };
    struct stat status {};
    // errno is read right after stat fails, before any other call can change it.
    if (::stat(file.c_str(), &status) != 0) return fail(std::string("cannot open the file: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");
    if (status.st_size == 0) return fail("the file is empty");
    try {
        // FFmpeg when the build has it, otherwise whatever backend OpenCV picks.
        int backend = cv::videoio_registry::hasBackend(cv::CAP_FFMPEG) ? cv::CAP_FFMPEG : cv::CAP_ANY;
        if (!capture.open(file, backend) || !capture.isOpened()) return fail("not a video the program can read");
        const double width = capture.get(cv::CAP_PROP_FRAME_WIDTH);
        const double height = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
        // A reader that does not know the size in advance reports 0 x 0.
        const bool unknown = width == 0 && height == 0;
        // A NaN size fails every comparison and is refused. So is 10000 x 10, on its side,
        // although its pixel count is small.
        if (!unknown && !(width >= 1 && height >= 1 && width <= kMaxVideoFrameSide && height <= kMaxVideoFrameSide &&
              width * height <= static_cast<double>(kMaxVideoFramePixels)))
            return fail("its frames of " + std::to_string(static_cast<int64_t>(width)) + " x " +
                        std::to_string(static_cast<int64_t>(height)) + " are larger than " +
                        std::to_string(kMaxVideoFrameSide) + " x " + std::to_string(kMaxVideoFrameSide));
        return true;
    } catch (const cv::Exception&) {
        return fail("not a video the program can read");
    }
}

bool toRgbImage(const cv::Mat& frame, rotalux::RgbImage& target) {
    // Only 2-D 8-bit matrices are accepted; other depths fail before any conversion.
    if (frame.empty() || frame.depth() != CV_8U || frame.dims != 2) return false;
    int code;
    switch (frame.channels()) {
        case 1: code = cv::COLOR_GRAY2RGB; break;
        case 3: code = cv::COLOR_BGR2RGB; break;
        case 4: code = cv::COLOR_BGRA2RGB; break;
        default: return false;
    }
    target.resize(frame.cols, frame.rows);
    // A zero-sized target cannot receive pixels.
    if (target.empty()) return false;
    // Converting straight into the image's pixels avoids a second copy per frame.
    cv::Mat view(target.height, target.width, CV_8UC3, target.pixels,
                 static_cast<size_t>(target.stride) * sizeof(rotalux::Rgb8));
    try {
        cv::cvtColor(frame, view, code);
    } catch (const cv::Exception&) {
        return false;
    }
    // cvtColor reallocates instead of writing in place if the view does not fit; the sizes
    // above rule that out, but a silent reallocation would leave the image stale.
    return view.data == reinterpret_cast<uchar*>(target.pixels);
}

bool writeJpegPicture(const rotalux::RgbImage& image, const std::string& path) {
    // An empty image is refused without touching the file.
    return !image.empty() && rotalux::codecs::saveJpeg(image, path, 95);
}

}  // namespace Vortiq
