#pragma once
// Creates the frame source for an entry of the device list and lists the webcams. Tests
// give it simulated V4L2 devices and a manual clock. No Qt here.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/video_source.h"
#include "core/clock.h"
#include "devices/camera/nikon_camera_layer.h"
#include "devices/canon_video_source.h"
#include "devices/v4l2/v4l2_device.h"
#include "devices/webcam_video_source.h"

namespace Vortiq {

class FrameSourceFactory {
public:
    explicit FrameSourceFactory(std::shared_ptr<V4l2Backend> backend = makeSystemV4l2Backend(),
                                rotalux::Clock& clock = rotalux::RealClock::shared());

    // The names of the capture devices present now, by index.
    std::vector<std::string> webcamNames() const;
    // A source for the kind, opened (callers check isReady()); the video file names the
    // file for kVideoFileKind. The Nikon kind needs a model: createNikon.
    std::unique_ptr<VideoSource> create(int32_t kind, const std::string& videoFile = {}) const;
    std::unique_ptr<VideoSource> createNikon(const NikonModel& model) const;
    // Canon cameras created from now on show their settings through the handler.
    void setCameraSettingsHandler(CameraSettingsHandler handler) { cameraSettingsHandler_ = std::move(handler); }
    // Webcams created from now on show their settings through the handler.
    void setDeviceSettingsHandler(DeviceSettingsHandler handler) { settingsHandler_ = std::move(handler); }

    rotalux::Clock& clock() const { return clock_; }

private:
    std::shared_ptr<V4l2Backend> backend_;
    rotalux::Clock& clock_;
    DeviceSettingsHandler settingsHandler_;
    CameraSettingsHandler cameraSettingsHandler_;
};

}  // namespace Vortiq
