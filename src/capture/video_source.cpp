#include "capture/video_source.h"

#include <algorithm>

#include "capture/video_reader.h"

namespace Vortiq {

VideoSource::VideoSource(int32_t deviceId, rotalux::Clock& clock)
    : settings_(rotalux::Settings::instance()), deviceId_(deviceId), clock_(clock) {
    // A negative period would never pass; treat it as "hand over every frame".
    refreshPeriod_ = std::max(0, settings_.getInt("View", "RefreshPeriod", 100));
    keyFrameMode_ = settings_.getInt("VideoSource", "KeyFrameSource", 2);
}

VideoSource::~VideoSource() = default;

bool VideoSource::setFrameSize(int32_t, int32_t) { return true; }

RgbImage& VideoSource::beginFrame() {
    RgbImage* target = displayedFrame_.load() == &bufferA_ ? &bufferB_ : &bufferA_;
    // A buffer still shared with the engine's reference frames gets fresh pixels here, so
    // those references keep the frame they were given.
    target->resize(width_, height_);
    currentFrame_ = target;
    return *target;
}

bool VideoSource::finishFrame() {
    uint32_t now = clock_.nowMs();
    // Unsigned subtraction keeps the interval right across the tick counter's wrap.
    bool periodPassed = now - lastHandOverMs_ >= static_cast<uint32_t>(refreshPeriod_);
    if (viewerReady_.load() && periodPassed) {
        displayedFrame_.store(currentFrame_);
        viewerReady_.store(false);
        frameReady_.store(true);
        postToViewer(rotalux::WM_NEW_PREVIEW_FRAME);
        lastHandOverMs_ = now;
    }
    return true;
}

bool VideoSource::recordError(int32_t code) {
    settings_.setInt("VideoSource", "Error", code);
    return false;
}

bool VideoSource::saveCurrentFrame(const std::string& path) {
    if (currentFrame_ == nullptr || !writeJpegPicture(*currentFrame_, path)) return recordError(kErrorSavePicture);
    return true;
}

void VideoSource::postToViewer(int32_t message) {
    rotalux::MessageSink* viewer = viewer_.load();
    if (viewer != nullptr && viewer->isAlive()) viewer->post(message, 0, 0);
}

}  // namespace Vortiq
