// The video module: OpenCV's video input behind the capture subsystem's VideoReader.
// Built as a shared module of its own and loaded on the first video (capture/video_reader.h).

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

#include "capture/video_reader.h"

namespace Vortiq {
namespace {

class OpenCvVideoReader final : public VideoReader {
public:
    // Opens with the FFmpeg reader: left to choose, OpenCV would also try its image-sequence
    // reader, which takes a name such as "shot_01.avi" for a numbered series of pictures.
    bool open(const std::string& file, std::string* reason) {
        auto fail = [&](std::string text) {
            *reason = std::move(text);
            capture_.release();
            return false;
        };
        try {
            int backend = cv::videoio_registry::hasBackend(cv::CAP_FFMPEG) ? cv::CAP_FFMPEG : cv::CAP_ANY;
            if (!capture_.open(file, backend) || !capture_.isOpened()) return fail("not a video the program can read");
            const double width = capture_.get(cv::CAP_PROP_FRAME_WIDTH);
            const double height = capture_.get(cv::CAP_PROP_FRAME_HEIGHT);
            // A reader that does not know the size in advance reports 0 x 0.
            const bool unknown = width == 0 && height == 0;
            if (!unknown && !(width >= 1 && height >= 1 && width <= kMaxVideoFrameSide &&
                              height <= kMaxVideoFrameSide && width * height <= static_cast<double>(kMaxVideoFramePixels)))
                return fail("its frames of " + std::to_string(static_cast<int64_t>(width)) + " x " +
                            std::to_string(static_cast<int64_t>(height)) + " are larger than " +
                            std::to_string(kMaxVideoFrameSide) + " x " + std::to_string(kMaxVideoFrameSide));
            return true;
        } catch (const cv::Exception&) {
            return fail("not a video the program can read");
        }
    }

    double framesPerSecond() override {
        try {
            return capture_.get(cv::CAP_PROP_FPS);
        } catch (const cv::Exception&) {
            return 0;
        }
    }

    bool grab() override {
        try {
            return capture_.grab();
        } catch (const cv::Exception&) {
            return false;
        }
    }

    bool retrieve(rotalux::ImageSize* size) override {
        try {
            if (!capture_.retrieve(frame_) || frame_.empty() || frame_.dims != 2) return false;
        } catch (const cv::Exception&) {
            return false;
        }
        *size = {frame_.cols, frame_.rows};
        return true;
    }

    bool copyTo(rotalux::Rgb8* pixels, int32_t stride, int32_t width, int32_t height) override {
        if (frame_.empty() || frame_.depth() != CV_8U || width < 1 || height < 1) return false;
        int code;
        switch (frame_.channels()) {
            case 1: code = cv::COLOR_GRAY2RGB; break;
            case 3: code = cv::COLOR_BGR2RGB; break;
            case 4: code = cv::COLOR_BGRA2RGB; break;
            default: return false;
        }
        // Converting straight into the caller's pixels avoids a second copy per frame.
        cv::Mat view(height, width, CV_8UC3, pixels, static_cast<size_t>(stride) * sizeof(rotalux::Rgb8));
        try {
            if (frame_.cols == width && frame_.rows == height) {
                cv::cvtColor(frame_, view, code);
            } else {
                cv::resize(frame_, fitted_, cv::Size(width, height));
                cv::cvtColor(fitted_, view, code);
            }
        } catch (const cv::Exception&) {
            return false;
        }
        // cvtColor reallocates instead of writing in place if the view does not fit; the
        // sizes rule that out, but a silent reallocation would leave the pixels stale.
        return view.data == reinterpret_cast<uchar*>(pixels);
    }

private:
    cv::VideoCapture capture_;
    cv::Mat frame_;
    cv::Mat fitted_;
};

}  // namespace
}  // namespace Vortiq

extern "C" Vortiq::VideoReader* rotaluxOpenVideoReader(const char* file, std::string* reason) {
    try {
        auto reader = std::make_unique<Vortiq::OpenCvVideoReader>();
        if (!reader->open(file, reason)) return nullptr;
        return reader.release();
    } catch (const std::exception& e) {
        *reason = std::string("the video cannot be opened: ") + e.what();
        return nullptr;
    }
}
