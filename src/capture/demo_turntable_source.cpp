/*
 * Presents DemoTurntableScene as a VideoSource with no device. The constructor opens it. Each
 * grabFrame waits on the FramePacer for the next frame index, converts that index into a scene
 * time and renders the scene into the buffer from beginFrame before calling finishFrame. Only the
 * sizes in kSizes are accepted. failFromFrame_ makes grabs fail from a chosen index on, and
 * lastGrabSucceeded_ feeds isReady.
 */
#include "capture/demo_turntable_source.h"

namespace Vortiq {
namespace {

// The first entry is the size used when none has been set.
constexpr std::pair<int32_t, int32_t> kSizes[] = {{640, 480}, {1280, 720}};

}  // namespace

DemoTurntableSource::DemoTurntableSource(DemoTurntableParameters parameters, rotalux::Clock& clock)
    : VideoSource(kDemoTurntableDeviceId, clock), scene_(std::move(parameters)),
      pacer_(clock, scene_.parameters().frameIntervalMs) {
    open();
}

std::string DemoTurntableSource::openFailureHint() { return "演示转盘无法启动，请重新选择视频来源。"; }

bool DemoTurntableSource::open() {
    // A size already chosen by setFrameSize is kept when the source reopens.
    if (width_ == 0 || height_ == 0) {
        width_ = kSizes[0].first;
        height_ = kSizes[0].second;
    }
    pacer_.start();
    open_ = true;
    lastGrabSucceeded_ = true;
    state_ = 1;
    return true;
}

bool DemoTurntableSource::isReady() { return open_ && width_ > 0 && height_ > 0 && lastGrabSucceeded_; }

void DemoTurntableSource::close() { open_ = false; }

bool DemoTurntableSource::deviceName(std::string& name) {
    name = "演示转盘";
    return true;
}

bool DemoTurntableSource::setFrameSize(int32_t width, int32_t height) {
    // Only exact matches are taken, and success posts the attached message to the viewer; any
    // other size is refused and the current one kept.
    for (auto [w, h] : kSizes) {
        if (w == width && h == height) {
            width_ = width;
            height_ = height;
            postToViewer(rotalux::WM_VIDEO_SOURCE_ATTACHED);
            return true;
        }
    }
    return false;
}

bool DemoTurntableSource::grabFrame() {
    if (!open_) return lastGrabSucceeded_ = recordError(kErrorNoFrame);
    int64_t index = pacer_.waitForNextFrame();
    // Failure is decided by the pacer's frame index rather than by clock time.
    if (failFromFrame_ >= 0 && index >= failFromFrame_) return lastGrabSucceeded_ = recordError(kErrorNoFrame);
    frameTimeMs_ = pacer_.frameOffsetMs(index);
    scene_.render(frameTimeMs_, beginFrame());
    lastGrabSucceeded_ = true;
    return finishFrame();
}

bool DemoTurntableSource::savePicture(const std::string& path) { return saveCurrentFrame(path); }

void DemoTurntableSource::supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) {
    sizes.assign(std::begin(kSizes), std::end(kSizes));
}

}  // namespace Vortiq
