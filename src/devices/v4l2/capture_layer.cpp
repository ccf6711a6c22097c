/*
 * Keeps one Slot per enumerated capture node and, on set-up, fills it with an OpenDevice: the
 * opened device, its negotiated format, the convertible format offers, a CameraControls handle and
 * a FrameGrabber thread. setUp picks a size and pixel format through format_choice, applies them,
 * may set the frame interval, starts streaming, and only then stores the OpenDevice in the slot.
 * Slot state is read under mutex_. The grabber and controls are handed out as shared_ptr copies,
 * so callers can keep using them after the lock is released. Closing moves the OpenDevice out of
 * its slot, and its destructor tears it down.
 */
#include "devices/v4l2/capture_layer.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>

#include "devices/v4l2/format_choice.h"
#include "devices/v4l2/frame_grabber.h"
#include "devices/v4l2/pixel_converter.h"

namespace Vortiq {

struct CaptureLayer::OpenDevice {
    std::unique_ptr<V4l2Device> device;
    StreamFormat format;
    std::vector<FormatOffer> offers;
    std::shared_ptr<CameraControls> controls;
    // Shared because copyFrame holds its own reference while it waits; the destructor stops it,
    // but the last reference may free it later.
    std::shared_ptr<FrameGrabber> grabber;

    // Controls first, so no dialog reaches the device once closing has begun; the grabber
    // (possibly still shared with a waiting copyFrame) before the device it reads.
    ~OpenDevice() {
        if (controls) controls->disconnect();
        if (grabber) grabber->stop();
        if (device) device->stopStreaming();
    }
};

// slots_ is sized for kMaxDevices, but only the first deviceCount_ slots get a node, and index
// checks compare against deviceCount_ rather than slots_.size().
CaptureLayer::CaptureLayer(std::shared_ptr<V4l2Backend> backend) : backend_(std::move(backend)), slots_(kMaxDevices) {
    std::vector<VideoCaptureNode> nodes = enumerateCaptureNodes(*backend_, kMaxDevices);
    deviceCount_ = static_cast<int>(nodes.size());
    for (int index = 0; index < deviceCount_; ++index) slots_[index].node = std::move(nodes[index]);
}

CaptureLayer::~CaptureLayer() {
    // Each closeDevice joins that device's grabber thread before the next one starts. backend_ is
    // destroyed only after this body has run.
    for (int index = 0; index < deviceCount_; ++index) closeDevice(index);
}

void CaptureLayer::setVerbose(bool verbose) {
    std::lock_guard lock(mutex_);
    verbose_ = verbose;
}

void CaptureLayer::report(const std::string& line) const {
    // verbose_ is read without taking the lock here because the callers (setUp, and listFrameSizes
    // through failSetUp) already hold mutex_.
    if (verbose_) std::fprintf(stderr, "%s\n", line.c_str());
}

int CaptureLayer::deviceCount() const { return deviceCount_; }

// Node data is written only in the constructor, so the name and path getters read it without the
// lock.
std::string CaptureLayer::deviceName(int index) const { return hasDevice(index) ? slots_[index].node.name : ""; }

std::vector<std::string> CaptureLayer::deviceNames() const {
    std::vector<std::string> names;
    for (int index = 0; index < deviceCount_; ++index) names.push_back(slots_[index].node.name);
    return names;
}

std::string CaptureLayer::devicePath(int index) const { return hasDevice(index) ? slots_[index].node.path : ""; }

void CaptureLayer::setFrameInterval(int index, int64_t interval100ns) {
    if (!hasDevice(index)) return;
    std::lock_guard lock(mutex_);
    // A negative interval becomes 0, which leaves the device's own interval. The value takes
    // effect only at the next setUp.
    slots_[index].interval100ns = std::max<int64_t>(0, interval100ns);
}

bool CaptureLayer::openDevice(int index) { return setUp(index, std::nullopt); }

bool CaptureLayer::openDeviceAtSize(int index, int32_t width, int32_t height) {
    return setUp(index, FrameSize{width, height});
}

bool CaptureLayer::failSetUp(Slot& slot, std::string reason) {
    report("ERROR " + slot.node.path + ": " + reason);
    slot.lastError = std::move(reason);
    return false;
}

bool CaptureLayer::setUp(int index, std::optional<FrameSize> size) {
    if (!hasDevice(index)) return false;
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index];
    // A second set-up is refused rather than reopening, so the running grabber and any controls
    // handles already given out stay valid.
    if (slot.open) return failSetUp(slot, "the device is already set up");
    auto open = std::make_unique<OpenDevice>();
    std::string error;
    open->device = backend_->openNode(slot.node.path, error);
    if (!open->device) return failSetUp(slot, error);
    V4l2Device& device = *open->device;
    // Offers hold only convertible formats, so both the sizes and the chosen pixel format come
    // from formats the grabber can convert.
    open->offers = readFormatOffers(device);

    StreamFormat current;
    if (!device.currentFormat(current)) return failSetUp(slot, device.lastError());
    std::vector<FrameSize> sizes = offeredSizes(open->offers);
    FrameSize target = size.value_or(FrameSize{current.width, current.height});
    bool keepCurrent = !size && isConvertible(current.pixelFormat);
    // The current format is kept only for a plain openDevice whose current pixel format is
    // convertible and whose current size is among the offered sizes. Otherwise the nearest offered
    // size is used: asking for 1000x700 with 640x480 and 1280x720 on offer gives distances 580 and
    // 300, so 1280x720 is chosen.
    if (!sizes.empty() && !(keepCurrent && std::find(sizes.begin(), sizes.end(), target) != sizes.end())) {
        // sizes is non-empty on this branch, so closestSize always returns a value.
        target = *closestSize(sizes, target);
        keepCurrent = false;
    }
    // Converts the interval to frames per second: 333333 units give 1e7/333333, about 30.0; 0
    // means no rate is wanted.
    double wantedRate = slot.interval100ns > 0 ? 1e7 / static_cast<double>(slot.interval100ns) : 0;
    std::optional<uint32_t> pixelFormat =
        keepCurrent ? current.pixelFormat
                    : choosePixelFormat(open->offers, target, wantedRate, [&device](uint32_t format, FrameSize at) {
                          return device.fastestFrameRate(format, at);
                      });
    // Falls back to the current format when no offer lists the target size, for instance when no
    // sizes were offered at all.
    if (!pixelFormat && isConvertible(current.pixelFormat)) pixelFormat = current.pixelFormat;
    if (!pixelFormat) return failSetUp(slot, "the device offers no pixel format that can be converted to RGB");

    StreamFormat chosen{*pixelFormat, target.width, target.height, 0, 0};
    // The driver may change chosen to what it actually accepts, so the result is checked again
    // below.
    if (!device.setFormat(chosen)) return failSetUp(slot, device.lastError());
    if (!isConvertible(chosen.pixelFormat) || chosen.width <= 0 || chosen.height <= 0)
        return failSetUp(slot, "the driver chose " + fourccText(chosen.pixelFormat) + " " +
                                   std::to_string(chosen.width) + "x" + std::to_string(chosen.height));
    if (slot.interval100ns > 0) {
        // The interval in seconds is interval100ns / 10^7; drivers want a reduced fraction.
        int64_t divisor = std::gcd(slot.interval100ns, int64_t{10'000'000});
        // Example: 400000 units give gcd 400000, so 1/25 of a second; 333333 shares no factor with
        // 10^7 and stays 333333/10000000.
        auto numerator = static_cast<uint32_t>(slot.interval100ns / divisor);
        auto denominator = static_cast<uint32_t>(10'000'000 / divisor);
        // A device without frame interval control runs at its own rate, which is no reason
        // to refuse it.
        if (!device.setFrameInterval(numerator, denominator)) report("ERROR " + device.lastError());
    }
    // Streaming starts before the grabber is built, because FrameGrabber expects a device that is
    // already streaming.
    if (!device.startStreaming()) return failSetUp(slot, device.lastError());
    open->format = chosen;
    open->controls = std::make_shared<CameraControls>(device);
    open->grabber = std::make_shared<FrameGrabber>(device, chosen);
    report("SETUP: " + slot.node.name + " (" + slot.node.path + ") " + std::to_string(chosen.width) + "x" +
           std::to_string(chosen.height) + " " + fourccText(chosen.pixelFormat));
    // The OpenDevice is stored only on success, so readers under the lock never see a half-built
    // one. On any earlier return, the unique_ptr destroys it.
    slot.open = std::move(open);
    slot.lastError.clear();
    return true;
}

bool CaptureLayer::deviceIsOpen(int index) const {
    if (!hasDevice(index)) return false;
    std::lock_guard lock(mutex_);
    return slots_[index].open != nullptr;
}

StreamFormat CaptureLayer::streamFormat(int index) const {
    if (!hasDevice(index)) return {};
    std::lock_guard lock(mutex_);
    return slots_[index].open ? slots_[index].open->format : StreamFormat{};
}

int32_t CaptureLayer::frameWidth(int index) const { return streamFormat(index).width; }

int32_t CaptureLayer::frameHeight(int index) const { return streamFormat(index).height; }

std::shared_ptr<FrameGrabber> CaptureLayer::grabberOf(int index) const {
    if (!hasDevice(index)) return nullptr;
    std::lock_guard lock(mutex_);
    return slots_[index].open ? slots_[index].open->grabber : nullptr;
}

bool CaptureLayer::hasNewFrame(int index) const {
    std::shared_ptr<FrameGrabber> grabber = grabberOf(index);
    // grabberOf releases mutex_ before the grabber is asked, and the grabber then takes its own
    // lock.
    return grabber && grabber->hasNewFrame();
}

bool CaptureLayer::deviceLost(int index) const {
    std::shared_ptr<FrameGrabber> grabber = grabberOf(index);
    return grabber && grabber->deviceLost();
}

bool CaptureLayer::copyFrame(int index, rotalux::RgbImage& target) {
    // The grabber is shared for the wait, so a concurrent close can stop it but not free it.
    std::shared_ptr<FrameGrabber> grabber = grabberOf(index);
    return grabber && grabber->copyFrame(target, kFrameWait);
}

void CaptureLayer::closeDevice(int index) {
    if (!hasDevice(index)) return;
    // Destroyed outside the lock: stopping joins the grabber thread, and hasNewFrame on the
    // engine thread must not wait for that.
    std::unique_ptr<OpenDevice> closing;
    std::lock_guard lock(mutex_);
    // lock is declared after closing, so it is released first and closing is destroyed after it;
    // that is what keeps the teardown outside the lock.
    closing = std::move(slots_[index].open);
}

std::vector<FrameSize> CaptureLayer::listFrameSizes(int index) {
    if (!hasDevice(index)) return {};
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index];
    // An open device reuses its cached offers. Otherwise the node is opened only to read its
    // offers, without streaming, and it is closed when device goes out of scope.
    if (slot.open) return offeredSizes(slot.open->offers);
    std::string error;
    std::unique_ptr<V4l2Device> device = backend_->openNode(slot.node.path, error);
    if (!device) {
        // Goes through the set-up failure path, so the error is reported and lastError(index)
        // explains the empty list.
        failSetUp(slot, error);
        return {};
    }
    return offeredSizes(readFormatOffers(*device));
}

std::shared_ptr<CameraControls> CaptureLayer::controls(int index) const {
    if (!hasDevice(index)) return nullptr;
    std::lock_guard lock(mutex_);
    return slots_[index].open ? slots_[index].open->controls : nullptr;
}

std::string CaptureLayer::lastError(int index) const {
    // An out-of-range index gets a message built on the spot, because there is no slot to store
    // one in.
    if (!hasDevice(index)) return "no device at index " + std::to_string(index);
    std::lock_guard lock(mutex_);
    return slots_[index].lastError;
}

}  // namespace Vortiq
