#include "capture/video_file_source.h"

#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "capture/opencv_frames.h"

namespace Vortiq {
namespace {

// Files that do not state a usable frame rate are played at the common PAL rate.
constexpr double kFallbackFramesPerSecond = 25;

}  // namespace

VideoFileSource::VideoFileSource(std::string file, rotalux::Clock& clock)
    : VideoSource(kVideoFileDeviceId, clock), file_(std::move(file)), capture_(std::make_unique<cv::VideoCapture>()),
      frame_(std::make_unique<cv::Mat>()), pacer_(clock, 1000 / kFallbackFramesPerSecond) {
    open();
}

VideoFileSource::~VideoFileSource() = default;

std::string VideoFileSource::openFailureHint() { return "无法打开视频文件:" + file_; }

bool VideoFileSource::open() {
    ended_ = false;
    lastGrabSucceeded_ = false;
    frameIndex_ = -1;
    try {
        if (!openVideoFile(*capture_, file_) || !capture_->read(*frame_) || frame_->empty()) {
            capture_->release();
            return false;
        }
        double fps = capture_->get(cv::CAP_PROP_FPS);
        pacer_.setIntervalMs(1000 / (fps > 0 && fps < 1000 ? fps : kFallbackFramesPerSecond));
    } catch (const cv::Exception&) {
        capture_->release();
        return false;
    }
    // The first frame is decoded already; it is handed out by the first grab.
    decodedIndex_ = 0;
    width_ = frame_->cols;
    height_ = frame_->rows;
    pacer_.start();
    lastGrabSucceeded_ = true;
    state_ = 1;
    return true;
}

bool VideoFileSource::isReady() { return capture_->isOpened() && width_ > 0 && height_ > 0 && lastGrabSucceeded_; }

void VideoFileSource::close() {
    capture_->release();
    lastGrabSucceeded_ = false;
}

bool VideoFileSource::deviceName(std::string& name) {
    name = "视频文件 " + std::filesystem::path(file_).filename().string();
    return true;
}

bool VideoFileSource::setFrameSize(int32_t width, int32_t height) { return width == width_ && height == height_; }

bool VideoFileSource::grabFrame() {
    if (ended_ || !capture_->isOpened()) return lastGrabSucceeded_ = false;
    int64_t index = pacer_.waitForNextFrame();
    if (!decodeFrame(index)) {
        // The end of the file: no error record, see hasEnded().
        ended_ = true;
        return lastGrabSucceeded_ = false;
    }
    frameIndex_ = index;
    RgbImage& target = beginFrame();
    bool converted;
    if (frame_->cols == width_ && frame_->rows == height_) {
        converted = toRgbImage(*frame_, target);
    } else {
        // A file whose frame size changes part way is scaled to its first size, so the
        // engine's buffers keep fitting.
        cv::Mat fitted;
        cv::resize(*frame_, fitted, cv::Size(width_, height_));
        converted = toRgbImage(fitted, target);
    }
    if (!converted) return lastGrabSucceeded_ = recordError(kErrorNoFrame);
    lastGrabSucceeded_ = true;
    return finishFrame();
}

bool VideoFileSource::decodeFrame(int64_t index) {
    try {
        // Frames the caller was too late for are skipped without decoding them.
        while (decodedIndex_ < index - 1) {
            if (!capture_->grab()) return false;
            ++decodedIndex_;
        }
        if (decodedIndex_ < index) {
            if (!capture_->read(*frame_) || frame_->empty()) return false;
            ++decodedIndex_;
        }
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}

bool VideoFileSource::savePicture(const std::string& path) { return saveCurrentFrame(path); }

void VideoFileSource::supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) {
    sizes.clear();
    if (width_ > 0 && height_ > 0) sizes.emplace_back(width_, height_);
}

}  // namespace Vortiq
