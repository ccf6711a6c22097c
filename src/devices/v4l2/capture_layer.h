#pragma once
// The webcam capture layer: up to 20 video capture devices by index, each set up at its
// default or a requested size, streaming through a grabber thread that keeps the newest
// RGB frame. Failures are results; the last reason per device is kept for diagnostics.
//
// Threads: copyFrame, hasNewFrame and deviceLost may be called from one thread (the
// engine) while another opens, closes or lists devices; closing a device wakes a copyFrame
// that is waiting on it. controls() hands out a handle that is safe on any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/frame_image.h"
#include "devices/v4l2/camera_controls.h"
#include "devices/v4l2/v4l2_device.h"
#include "devices/v4l2/v4l2_enumeration.h"

namespace Vortiq {

class FrameGrabber;

class CaptureLayer {
public:
    static constexpr int kMaxDevices = 20;
    // copyFrame's longest wait for a new frame.
    static constexpr std::chrono::milliseconds kFrameWait{1000};

    // Enumerates the backend's capture devices (at most kMaxDevices).
    explicit CaptureLayer(std::shared_ptr<V4l2Backend> backend = makeSystemV4l2Backend());
    // Closes every device.
    ~CaptureLayer();
    CaptureLayer(const CaptureLayer&) = delete;
    CaptureLayer& operator=(const CaptureLayer&) = delete;

    // Diagnostic lines on stderr ("SETUP: ..." on set-up, "ERROR ..." on failures); on by
    // default.
    void setVerbose(bool verbose);

    int deviceCount() const;
    // Empty for an index without a device.
    std::string deviceName(int index) const;
    std::vector<std::string> deviceNames() const;
    // The node path ("/dev/video0"); empty for an index without a device.
    std::string devicePath(int index) const;

    // The wanted time per frame, in 100-nanosecond units, for the next set-up of the
    // device; 0 (the start) leaves the device's own frame interval.
    void setFrameInterval(int index, int64_t interval100ns);
    // Sets the device up at its current (default) format. Fails for an index without a
    // device and for a device already set up.
    bool openDevice(int index);
    // Sets the device up at the offered size closest to the one asked for.
    bool openDeviceAtSize(int index, int32_t width, int32_t height);
    bool deviceIsOpen(int index) const;
    // The size the driver chose; 0 when the device is not set up.
    int32_t frameWidth(int index) const;
    int32_t frameHeight(int index) const;
    // The format the driver chose (pixel format, size, line length); zeros when not set up.
    StreamFormat streamFormat(int index) const;

    // A frame has arrived since the last copyFrame; false for a device that is not set up
    // or lost.
    bool hasNewFrame(int index) const;
    // The set-up device stopped working (unplugged); it stays set up until closed.
    bool deviceLost(int index) const;
    // Waits at most kFrameWait for a new frame and copies the newest frame into target,
    // which must be frameWidth x frameHeight: rows top first, pixels red, green, blue.
    // False when no frame came in time, the device is not set up or lost, or target has
    // another size (target is then unchanged).
    bool copyFrame(int index, rotalux::RgbImage& target);
    void closeDevice(int index);

    // The distinct sizes the device offers in the formats the layer can convert, smallest
    // first; the device need not be set up.
    std::vector<FrameSize> listFrameSizes(int index);
    // The set-up device's controls; null when the device is not set up.
    std::shared_ptr<CameraControls> controls(int index) const;

    // Why the last operation on the device failed.
    std::string lastError(int index) const;

private:
    struct OpenDevice;
    struct Slot {
        VideoCaptureNode node;
        int64_t interval100ns = 0;
        std::unique_ptr<OpenDevice> open;
        std::string lastError;
    };

    bool setUp(int index, std::optional<FrameSize> size);
    bool failSetUp(Slot& slot, std::string reason);
    bool hasDevice(int index) const { return index >= 0 && index < deviceCount_; }
    std::shared_ptr<FrameGrabber> grabberOf(int index) const;
    void report(const std::string& line) const;

    std::shared_ptr<V4l2Backend> backend_;
    mutable std::mutex mutex_;  // guards slots_ and verbose_
    std::vector<Slot> slots_;   // kMaxDevices; the first deviceCount_ have a device
    int deviceCount_ = 0;
    bool verbose_ = true;
};

}  // namespace Vortiq
