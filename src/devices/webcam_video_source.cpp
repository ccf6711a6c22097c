/*
 * Drives one capture device through a CaptureLayer and turns its frames into this VideoSource's
 * current frame. The constructor reads the frame-rate and time-out settings, fetches the device
 * name and calls open. open sets the device up at its default size, grabs one frame, and then sets
 * it up again at the largest listed size. setUp opens the device and refreshes width_ and height_
 * from the driver. grabFrame wraps grab, which polls the layer and copies into the buffer from
 * beginFrame before finishFrame. close drops the layer, after which the queries that go through it
 * report nothing.
 */
#include "devices/webcam_video_source.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "codecs/picture_codecs.h"
#include "core/string_table.h"

namespace Vortiq {
namespace {

constexpr int kOpenFailureText = 257;
constexpr int64_t kHundredNanosecondsPerSecond = 10'000'000;

// Compares the lower-cased extension, so "shot.PNG" matches, while a path without a dot has an
// empty extension and does not.
bool isPngPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

}  // namespace

// The name is fetched before open so openFailureHint can name the device even when opening fails.
WebCamVideoSource::WebCamVideoSource(int32_t deviceIndex, std::shared_ptr<V4l2Backend> backend, rotalux::Clock& clock)
    : VideoSource(deviceIndex, clock),
      layer_(std::make_unique<CaptureLayer>(std::move(backend))),
      idealFrameRate_(settings_.getInt("VideoInput", "IdealFrameRate", kDefaultIdealFrameRate)),
      timeOutPolls_(settings_.getInt("VideoInput", "TimeOut", kDefaultTimeOutPolls)) {
    layer_->setVerbose(false);
    name_ = layer_->deviceName(deviceId_);
    open();
}

WebCamVideoSource::~WebCamVideoSource() = default;

std::string WebCamVideoSource::openFailureHint() { return rotalux::loadString(kOpenFailureText, name_); }

bool WebCamVideoSource::open() {
    // The first set-up takes the driver's default size; one grabbed frame proves the device
    // delivers before state_ is set to 1.
    if (!setUp(std::nullopt) || !grabFrame()) return false;
    state_ = 1;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    supportedFrameSizes(sizes);
    // supportedFrameSizes sorts descending, so front() is the largest size; with no list the
    // default size stays.
    if (sizes.empty()) return true;
    // Already there: a second set-up would only restart the stream.
    if (sizes.front() == std::pair{width_, height_}) return true;
    return setUp(FrameSize{sizes.front().first, sizes.front().second});
}

bool WebCamVideoSource::setUp(std::optional<FrameSize> size) {
    if (!layer_) {
        width_ = height_ = 0;
        return false;
    }
    // A set-up with a size always starts afresh: a device left set up after a failed grab
    // would otherwise keep its old size while the call reported the new one as taken.
    if (deviceSetUp() && (size || isReady())) layer_->closeDevice(deviceId_);
    // The device is still open here only when no size was asked for and the source was not ready;
    // it is then kept open and its size is just read again.
    if (!deviceSetUp()) {
        // The interval is in 100-ns units: at 30 frames per second, 10,000,000 / 30 = 333,333,
        // about 33.3 ms. A rate of 0 or less leaves the driver's choice.
        if (idealFrameRate_ > 0) layer_->setFrameInterval(deviceId_, kHundredNanosecondsPerSecond / idealFrameRate_);
        if (size)
            layer_->openDeviceAtSize(deviceId_, size->width, size->height);
        else
            layer_->openDevice(deviceId_);
    }
    // The stored size is what the driver reports, not what was asked for; a zero in either
    // dimension makes the set-up fail.
    width_ = layer_->frameWidth(deviceId_);
    height_ = layer_->frameHeight(deviceId_);
    return width_ > 0 && height_ > 0;
}

// A failed last grab makes the source not ready even while the device stays open.
bool WebCamVideoSource::isReady() { return deviceSetUp() && width_ > 0 && height_ > 0 && lastGrabSucceeded_; }

void WebCamVideoSource::close() {
    // Without the layer, deviceSetUp is false and setUp returns false, so this source cannot be
    // set up again.
    layer_.reset();
    lastGrabSucceeded_ = false;
}

bool WebCamVideoSource::deviceName(std::string& name) {
    name = name_;
    return !name.empty();
}

bool WebCamVideoSource::setFrameSize(int32_t width, int32_t height) {
    if (!setUp(FrameSize{width, height})) return false;
    postToViewer(rotalux::WM_VIDEO_SOURCE_ATTACHED);
    return true;
}

bool WebCamVideoSource::grabFrame() {
    try {
        // Exceptions from the copy count as a failed grab; on failure the result is whatever
        // recordError returns for kErrorNoFrame.
        lastGrabSucceeded_ = grab();
    } catch (const std::exception&) {
        lastGrabSucceeded_ = false;
    }
    return lastGrabSucceeded_ || recordError(kErrorNoFrame);
}

bool WebCamVideoSource::grab() {
    if (!deviceSetUp()) return false;
    // polls counts 1 ms sleeps and the loop gives up once it exceeds timeOutPolls_, so with 5000
    // roughly five seconds pass before failing.
    for (int32_t polls = 0; !layer_->hasNewFrame(deviceId_);) {
        // An unplugged device will never deliver; waiting out the time-out would only
        // delay the report.
        if (layer_->deviceLost(deviceId_)) return false;
        clock().sleepMs(1);
        if (++polls > timeOutPolls_) return false;
    }
    // A frame that slips away between the poll and the copy leaves the previous pixels.
    layer_->copyFrame(deviceId_, beginFrame());
    return finishFrame();
}

bool WebCamVideoSource::savePicture(const std::string& path) {
    // Any other extension goes to the base class's saver; PNG is encoded here from the current
    // frame, and a missing frame counts as a failed save.
    if (!isPngPath(path)) return saveCurrentFrame(path);
    if (currentFrame() == nullptr || !rotalux::codecs::savePng(*currentFrame(), path))
        return recordError(kErrorSavePicture);
    return true;
}

std::string WebCamVideoSource::showDeviceSettings() {
    std::shared_ptr<CameraControls> deviceControls = controls();
    // The handler runs only when both the controls and a handler exist; otherwise nothing happens.
    if (deviceControls && settingsHandler_) settingsHandler_(name_, std::move(deviceControls));
    return {};
}

void WebCamVideoSource::supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) {
    sizes.clear();
    if (!layer_) return;
    for (FrameSize size : layer_->listFrameSizes(deviceId_)) sizes.emplace_back(size.width, size.height);
    // std::greater on pairs orders by width, then height, both descending: (640,480), (1280,720),
    // (1280,960) become (1280,960), (1280,720), (640,480).
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
}

std::shared_ptr<CameraControls> WebCamVideoSource::controls() const {
    return layer_ ? layer_->controls(deviceId_) : nullptr;
}

// Empty once close has released the layer.
std::string WebCamVideoSource::lastDeviceError() const { return layer_ ? layer_->lastError(deviceId_) : ""; }

}  // namespace Vortiq
