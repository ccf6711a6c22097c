#include "capture/video_file_source.h"

#include <filesystem>

namespace Vortiq {
namespace {

// Files that do not state a usable frame rate are played at the common PAL rate.
constexpr double kFallbackFramesPerSecond = 25;

}  // namespace

VideoFileSource::VideoFileSource(std::string file, rotalux::Clock& clock)
    : VideoSource(kVideoFileDeviceId, clock), file_(std::move(file)), pacer_(clock, 1000 / kFallbackFramesPerSecond) {
    open();
}

VideoFileSource::~VideoFileSource() = default;

std::string VideoFileSource::openFailureHint() { return "无法打开视频文件:" + file_; }

bool VideoFileSource::open() {
    ended_ = false;
    lastGrabSucceeded_ = false;
    frameIndex_ = -1;
    reader_ = openVideoReader(file_);
    rotalux::ImageSize size;
    if (!reader_ || !reader_->grab() || !reader_->retrieve(&size) || size.width < 1 || size.height < 1) {
        reader_.reset();
        return false;
    }
    double fps = reader_->framesPerSecond();
    pacer_.setIntervalMs(1000 / (fps > 0 && fps < 1000 ? fps : kFallbackFramesPerSecond));
    // The first frame is decoded already; it is handed out by the first grab.
    decodedIndex_ = 0;
    width_ = size.width;
    height_ = size.height;
    pacer_.start();
    lastGrabSucceeded_ = true;
    state_ = 1;
    return true;
}

bool VideoFileSource::isReady() { return reader_ != nullptr && width_ > 0 && height_ > 0 && lastGrabSucceeded_; }

void VideoFileSource::close() {
    reader_.reset();
    lastGrabSucceeded_ = false;
}

bool VideoFileSource::deviceName(std::string& name) {
    name = "视频文件 " + std::filesystem::path(file_).filename().string();
    return true;
}

bool VideoFileSource::setFrameSize(int32_t width, int32_t height) { return width == width_ && height == height_; }

bool VideoFileSource::grabFrame() {
    if (ended_ || !reader_) return lastGrabSucceeded_ = false;
    int64_t index = pacer_.waitForNextFrame();
    if (!decodeFrame(index)) {
        // The end of the file: no error record, see hasEnded().
        ended_ = true;
        return lastGrabSucceeded_ = false;
    }
    frameIndex_ = index;
    RgbImage& target = beginFrame();
    // A file whose frame size changes part way is scaled to its first size, so the engine's
    // buffers keep fitting.
    if (!reader_->copyTo(target.pixels, target.stride, width_, height_)) return lastGrabSucceeded_ = recordError(kErrorNoFrame);
    lastGrabSucceeded_ = true;
    return finishFrame();
}

bool VideoFileSource::decodeFrame(int64_t index) {
    // Frames the caller was too late for are skipped without decoding them.
    while (decodedIndex_ < index - 1) {
        if (!reader_->grab()) return false;
        ++decodedIndex_;
    }
    if (decodedIndex_ < index) {
        rotalux::ImageSize size;
        if (!reader_->grab() || !reader_->retrieve(&size)) return false;
        ++decodedIndex_;
    }
    return true;
}

bool VideoFileSource::savePicture(const std::string& path) { return saveCurrentFrame(path); }

void VideoFileSource::supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) {
    sizes.clear();
    if (width_ > 0 && height_ > 0) sizes.emplace_back(width_, height_);
}

}  // namespace Vortiq
