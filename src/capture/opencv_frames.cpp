#include "capture/opencv_frames.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

#include "codecs/picture_codecs.h"

namespace Vortiq {

bool openVideoFile(cv::VideoCapture& capture, const std::string& file) {
    try {
        int backend = cv::videoio_registry::hasBackend(cv::CAP_FFMPEG) ? cv::CAP_FFMPEG : cv::CAP_ANY;
        return capture.open(file, backend) && capture.isOpened();
    } catch (const cv::Exception&) {
        return false;
    }
}

bool toRgbImage(const cv::Mat& frame, rotalux::RgbImage& target) {
    if (frame.empty() || frame.depth() != CV_8U || frame.dims != 2) return false;
    int code;
    switch (frame.channels()) {
        case 1: code = cv::COLOR_GRAY2RGB; break;
        case 3: code = cv::COLOR_BGR2RGB; break;
        case 4: code = cv::COLOR_BGRA2RGB; break;
        default: return false;
    }
    target.resize(frame.cols, frame.rows);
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
    return !image.empty() && rotalux::codecs::saveJpeg(image, path, 95);
}

}  // namespace Vortiq
