#pragma once
// The device access that the capture layer relies on, behind an interface so that tests can
// put a simulated camera where the kernel's V4L2 node would be.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/v4l2/v4l2_types.h"

namespace Vortiq {

// One opened video node. Every operation reports failure as a result; the reason is kept
// for lastError().
//
// Threads: readFrame is called by one thread (the grabber) while the control operations,
// interruptRead and lastError may be called from any other thread at the same time.
// Everything else is called while no frame is being read.
class V4l2Device {
public:
    using FrameConsumer = std::function<void(const uint8_t* data, size_t size)>;

    virtual ~V4l2Device() = default;

    virtual const V4l2Capabilities& capabilities() const = 0;
    // Pixel formats of single-plane video capture, in the driver's order.
    virtual std::vector<uint32_t> pixelFormats() = 0;
    virtual std::vector<FrameSizeRange> frameSizes(uint32_t pixelFormat) = 0;
    // The highest frame rate offered for the format at the size; 0 when the driver does not say.
    virtual double fastestFrameRate(uint32_t pixelFormat, FrameSize size) = 0;

    virtual bool currentFormat(StreamFormat& format) = 0;
    // Asks for the format; on success fills in what the driver chose, which may differ.
    virtual bool setFormat(StreamFormat& format) = 0;
    // Time per frame in seconds as numerator / denominator; on success fills in the
    // driver's choice.
    virtual bool setFrameInterval(uint32_t& numerator, uint32_t& denominator) = 0;

    virtual bool startStreaming() = 0;
    // Waits at most timeoutMs for the next frame and hands its bytes to consume; the bytes
    // are valid only during that call.
    virtual ReadStatus readFrame(int timeoutMs, const FrameConsumer& consume) = 0;
    // Makes a waiting readFrame, and every later one, return ReadStatus::interrupted.
    virtual void interruptRead() = 0;
    virtual void stopStreaming() = 0;

    // Every control of the device that a settings dialog can show, with its current value.
    virtual std::vector<CameraControl> controls() = 0;
    virtual bool getControl(uint32_t id, int32_t& value) = 0;
    virtual bool setControl(uint32_t id, int32_t value) = 0;

    virtual std::string lastError() const = 0;
};

// Where devices come from: the system's /dev/video* nodes, or a test's simulated cameras.
class V4l2Backend {
public:
    virtual ~V4l2Backend() = default;
    // Candidate node paths in a stable order (by node number).
    virtual std::vector<std::string> nodePaths() = 0;
    // Null with the reason in error when the node cannot be opened.
    virtual std::unique_ptr<V4l2Device> openNode(const std::string& path, std::string& error) = 0;
};

// The kernel's devices through libv4l2.
std::shared_ptr<V4l2Backend> makeSystemV4l2Backend();

}  // namespace Vortiq
