#pragma once
// The frame source for webcams and video capture cards: a device of the capture layer,
// chosen by its index (0 to 19), opened in the constructor at its default size and then
// at the largest size it offers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/video_source.h"
#include "devices/v4l2/camera_controls.h"
#include "devices/v4l2/capture_layer.h"

namespace Vortiq {

// Shows the device's settings (the controls) to the user. Called on the user-interface
// thread by showDeviceSettings; it should open a modeless dialog and return, so neither
// the user interface nor the engine waits for the user.
using DeviceSettingsHandler =
    std::function<void(const std::string& deviceName, std::shared_ptr<CameraControls> controls)>;

class WebCamVideoSource final : public VideoSource {
public:
    static constexpr int32_t kDefaultIdealFrameRate = 30;
    static constexpr int32_t kDefaultTimeOutPolls = 5000;

    // Opens the device; callers check isReady(). VideoInput/IdealFrameRate and
    // VideoInput/TimeOut are read here, once for the source's life.
    explicit WebCamVideoSource(int32_t deviceIndex,
                               std::shared_ptr<V4l2Backend> backend = makeSystemV4l2Backend(),
                               rotalux::Clock& clock = rotalux::RealClock::shared());
    ~WebCamVideoSource() override;

    // String-table text 257 with the device's name.
    std::string openFailureHint() override;
    bool open() override;
    bool isReady() override;
    // Releases the device and the capture layer; the source is not ready afterwards.
    void close() override;
    // False (name empty) for an index without a device.
    bool deviceName(std::string& name) override;
    // Sets the device up again at the offered size closest to the one asked for; the
    // frame size becomes what the driver chose. Posts WM_VIDEO_SOURCE_ATTACHED.
    bool setFrameSize(int32_t width, int32_t height) override;
    // Polls for a new frame every millisecond, at most VideoInput/TimeOut times; a lost
    // device fails at once. Failure records VideoSource/Error 244.
    bool grabFrame() override;
    // currentFrame() as JPEG (PNG for a ".png" path); failure records -268435455.
    bool savePicture(const std::string& path) override;
    // Runs the settings handler with the device's controls; always an empty text.
    std::string showDeviceSettings() override;
    // Largest width first, then largest height.
    void supportedFrameSizes(std::vector<std::pair<int32_t, int32_t>>& sizes) override;

    // The device's controls for a settings dialog, safe on any thread while the engine
    // grabs; null while the device is not set up.
    std::shared_ptr<CameraControls> controls() const;
    void setDeviceSettingsHandler(DeviceSettingsHandler handler) { settingsHandler_ = std::move(handler); }

    bool lastGrabSucceeded() const { return lastGrabSucceeded_; }
    // The capture layer's reason for the last set-up failure, for a log.
    std::string lastDeviceError() const;

private:
    bool setUp(std::optional<FrameSize> size);
    bool grab();
    bool deviceSetUp() const { return layer_ && layer_->deviceIsOpen(deviceId_); }

    std::unique_ptr<CaptureLayer> layer_;
    bool lastGrabSucceeded_ = false;
    int32_t idealFrameRate_;
    int32_t timeOutPolls_;
    std::string name_;
    DeviceSettingsHandler settingsHandler_;
};

}  // namespace Vortiq
