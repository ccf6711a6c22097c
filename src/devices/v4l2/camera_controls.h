#pragma once
// The adjustable settings of an open webcam (brightness, contrast, exposure, focus, white
// balance ...) for a settings dialog. Thread-safe, and usable while the engine grabs
// frames. The handle may outlive the device: once the device is closed every operation
// fails and connected() is false, so a dialog left open never touches a closed device.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/v4l2/v4l2_types.h"

namespace Vortiq {

class V4l2Device;

class CameraControls {
public:
    explicit CameraControls(V4l2Device& device);
    CameraControls(const CameraControls&) = delete;
    CameraControls& operator=(const CameraControls&) = delete;

    bool connected() const;
    // Every control with its current value and flags; empty once disconnected. List again
    // after a change: one control can switch others on or off (automatic exposure).
    std::vector<CameraControl> list();
    bool get(uint32_t id, int32_t& value);
    // The device clamps or rounds the value to its range and step; get() tells what it took.
    bool set(uint32_t id, int32_t value);
    // Every listed control that is writable and active back to its default value.
    bool resetToDefaults();
    // The device's message for the last failure.
    std::string lastError() const;

    // Called by the capture layer before it closes the device.
    void disconnect();

private:
    mutable std::mutex mutex_;
    V4l2Device* device_;
    std::string lastError_;
};

}  // namespace Vortiq
