#pragma once
// Plain values that cross the V4L2 device interface: sizes, stream formats, controls.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace Vortiq {

struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
    friend auto operator<=>(const FrameSize&, const FrameSize&) = default;
};

// Sizes a device offers for one pixel format: a single size (minimum == maximum) or a
// stepwise range from minimum to maximum.
struct FrameSizeRange {
    FrameSize minimum;
    FrameSize maximum;
    int32_t stepWidth = 1;
    int32_t stepHeight = 1;
    bool single() const { return minimum == maximum; }
};

// What a capture node is, as VIDIOC_QUERYCAP tells.
struct V4l2Capabilities {
    std::string card;  // the device's display name
    std::string driver;
    std::string busInfo;
    uint32_t deviceCaps = 0;  // V4L2_CAP_* of this node (not of the whole device)
};

// A capture format as asked for or as the driver chose it.
struct StreamFormat {
    uint32_t pixelFormat = 0;  // V4L2 four-character code
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t imageSize = 0;
};

enum class ReadStatus {
    frame,        // a frame was handed to the consumer
    timedOut,     // nothing arrived within the wait
    skipped,      // a buffer came back flagged as damaged; it was requeued
    interrupted,  // interruptRead was called
    deviceLost,   // unplugged or broken: no frame will ever come
};

enum class ControlType { integer, boolean, menu, integerMenu, button };

struct ControlMenuEntry {
    int32_t value = 0;
    std::string name;  // an integer menu's entries are named by their number
};

// One adjustable setting of a device (brightness, exposure, focus, white balance ...).
struct CameraControl {
    uint32_t id = 0;  // V4L2_CID_*
    std::string name;
    ControlType type = ControlType::integer;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    int32_t value = 0;  // when read
    bool readOnly = false;
    // Currently without effect, e.g. manual exposure while automatic exposure is on; a
    // dialog greys it out and lists the controls again after each change.
    bool inactive = false;
    std::vector<ControlMenuEntry> menu;
};

}  // namespace Vortiq
