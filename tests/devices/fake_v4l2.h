/*
 * Each FakeCamera holds a camera's description, failure switches and records, and the records and
 * controls are guarded by its mutex. FakeV4l2Backend maps the path /dev/videoN to the Nth added
 * camera and opens a FakeV4l2Device on it. That device reads the camera's description, writes its
 * format and interval requests into the camera's records, and counts itself in openDevices for its
 * lifetime. Streaming encodes one plain-coloured picture at the device's format into YUYV and
 * hands that same buffer to every read. toYuv, encodeYuyv and nearColour are also used by the
 * pixel converter tests to build and judge frames.
 */
#pragma once
// Simulated V4L2 cameras behind the real device interface: what formats and sizes they
// offer, what their driver answers, frames of a plain colour, controls, and switches that
// make a streaming camera stall or disappear, as a test needs.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/frame_image.h"
#include "devices/v4l2/format_choice.h"
#include "devices/v4l2/v4l2_device.h"

namespace Vortiq::test {

// Full-range BT.601 luma and chroma of a colour, as cameras encode it.
inline void toYuv(rotalux::Rgb8 c, uint8_t& y, uint8_t& u, uint8_t& v) {
    // Adds 0.5 before the truncating cast to round, after clamping to 0..255. Example {200, 60,
    // 30}: luma 98.44 gives y 98, u 128 - 38.60 gives 89, v 128 + 72.41 gives 200.
    auto clamp = [](double value) { return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); };
    double luma = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
    y = clamp(luma);
    u = clamp(128 + 0.564 * (c.blue - luma));
    v = clamp(128 + 0.713 * (c.red - luma));
}

// YUYV of an image with an even width; each pixel pair takes the first pixel's chroma.
inline std::vector<uint8_t> encodeYuyv(const rotalux::RgbImage& image) {
    std::vector<uint8_t> bytes;
    // Two bytes per pixel: one luma byte each, plus one U and one V shared per pair.
    bytes.reserve(static_cast<size_t>(image.width) * image.height * 2);
    for (int32_t y = 0; y < image.height; ++y) {
        // The x + 1 < width test drops an odd last column, so the width must be even for every
        // pixel to appear.
        for (int32_t x = 0; x + 1 < image.width; x += 2) {
            uint8_t y0, y1, u, v, unusedU, unusedV;
            toYuv(image.at(x, y), y0, u, v);
            toYuv(image.at(x + 1, y), y1, unusedU, unusedV);
            // Byte order within each pair is Y0, U, Y1, V.
            bytes.insert(bytes.end(), {y0, u, y1, v});
        }
    }
    return bytes;
}

inline ::testing::AssertionResult nearColour(rotalux::Rgb8 expected, rotalux::Rgb8 actual, int tolerance) {
    // The largest single-channel difference decides, and the failure message shows both colours.
    int worst = std::max({std::abs(expected.red - actual.red), std::abs(expected.green - actual.green),
                          std::abs(expected.blue - actual.blue)});
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << int(expected.red) << ", " << int(expected.green) << ", "
                                         << int(expected.blue) << "), got (" << int(actual.red) << ", "
                                         << int(actual.green) << ", " << int(actual.blue) << ")";
}

// A range whose minimum and maximum are the same size, with its step fields left at their
// defaults.
inline FrameSizeRange single(int32_t width, int32_t height) { return {{width, height}, {width, height}}; }

struct FakeControl {
    CameraControl info;
    int32_t value = 0;
};

// One simulated camera. The description fields are set before the camera is used; the
// switches and records are safe to use while it streams.
struct FakeCamera {
    std::string card = "Fake Camera";
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // False makes the backend's openNode refuse this camera.
    bool openable = true;
    std::vector<FormatOffer> formats;
    // What currentFormat returns until a setFormat replaces it.
    StreamFormat defaultFormat;
    // Frame rate per pixel format (absent: the driver does not say).
    std::map<uint32_t, double> frameRates;
    // The driver answers every S_FMT with this size when set.
    std::optional<FrameSize> answerSize;
    bool intervalSupported = true;
    rotalux::Rgb8 colour{200, 60, 30};
    // Caps how long each readFrame waits, which sets the fake's frame pace.
    int frameIntervalMs = 2;

    // False makes reads time out; true unplugged makes reads report the device lost and makes
    // openNode refuse.
    std::atomic<bool> delivering{true};
    std::atomic<bool> unplugged{false};

    mutable std::mutex mutex;
    std::vector<FrameSize> formatRequests;
    std::vector<std::pair<uint32_t, uint32_t>> intervalRequests;
    std::vector<FakeControl> controls;
    // Raised by each FakeV4l2Device constructor and lowered by its destructor.
    int openDevices = 0;
    int framesDelivered = 0;

    // A YUYV camera offering the sizes, set up at the first by default.
    static std::shared_ptr<FakeCamera> yuyv(std::vector<FrameSize> sizes, std::string card = "Fake Camera") {
        auto camera = std::make_shared<FakeCamera>();
        camera->card = std::move(card);
        FormatOffer offer{V4L2_PIX_FMT_YUYV, {}};
        for (FrameSize size : sizes) offer.sizes.push_back(single(size.width, size.height));
        camera->formats.push_back(offer);
        // The first size becomes the default, so sizes must not be empty; YUYV's line stride is
        // two bytes per pixel.
        camera->defaultFormat = {V4L2_PIX_FMT_YUYV, sizes.front().width, sizes.front().height,
                                 static_cast<uint32_t>(sizes.front().width * 2), 0};
        camera->addStandardControls();
        return camera;
    }

    void addStandardControls() {
        auto add = [this](uint32_t id, std::string name, ControlType type, int32_t minimum, int32_t maximum,
                          int32_t defaultValue, std::vector<ControlMenuEntry> menu = {}) {
            CameraControl info{id, std::move(name), type, minimum, maximum, 1, defaultValue, defaultValue,
                               false, false, std::move(menu)};
            // Each control starts at its default value.
            controls.push_back({info, defaultValue});
        };
        add(V4L2_CID_BRIGHTNESS, "Brightness", ControlType::integer, 0, 255, 128);
        add(V4L2_CID_EXPOSURE_AUTO, "Auto Exposure", ControlType::menu, 1, 3, 3,
            {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}});
        add(V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure Time, Absolute", ControlType::integer, 3, 2047, 250);
    }

    std::vector<FrameSize> requests() const {
        std::lock_guard lock(mutex);
        return formatRequests;
    }
    std::vector<std::pair<uint32_t, uint32_t>> intervals() const {
        std::lock_guard lock(mutex);
        return intervalRequests;
    }
    int openCount() const {
        std::lock_guard lock(mutex);
        return openDevices;
    }
    int32_t controlValue(uint32_t id) const {
        std::lock_guard lock(mutex);
        for (const FakeControl& control : controls)
            if (control.info.id == id) return control.value;
        // -1 stands for an unknown id.
        return -1;
    }
};

class FakeV4l2Device final : public V4l2Device {
public:
    explicit FakeV4l2Device(std::shared_ptr<FakeCamera> camera)
        : camera_(std::move(camera)), capabilities_{camera_->card, "fake", "fake:0", camera_->deviceCaps},
          format_(camera_->defaultFormat) {
        std::lock_guard lock(camera_->mutex);
        ++camera_->openDevices;
    }
    ~FakeV4l2Device() override {
        std::lock_guard lock(camera_->mutex);
        --camera_->openDevices;
    }

    const V4l2Capabilities& capabilities() const override { return capabilities_; }
    std::vector<uint32_t> pixelFormats() override {
        std::vector<uint32_t> formats;
        for (const FormatOffer& offer : camera_->formats) formats.push_back(offer.pixelFormat);
        return formats;
    }
    std::vector<FrameSizeRange> frameSizes(uint32_t pixelFormat) override {
        for (const FormatOffer& offer : camera_->formats)
            if (offer.pixelFormat == pixelFormat) return offer.sizes;
        return {};
    }
    double fastestFrameRate(uint32_t pixelFormat, FrameSize) override {
        auto it = camera_->frameRates.find(pixelFormat);
        return it == camera_->frameRates.end() ? 0 : it->second;
    }
    bool currentFormat(StreamFormat& format) override {
        format = format_;
        return true;
    }
    bool setFormat(StreamFormat& format) override {
        {
            std::lock_guard lock(camera_->mutex);
            // The size is recorded before it is adjusted, so tests see what the caller asked for.
            camera_->formatRequests.push_back({format.width, format.height});
        }
        // Like a driver: an unknown pixel format becomes the first one, an unknown size the
        // format's first size.
        auto offer = std::find_if(camera_->formats.begin(), camera_->formats.end(),
                                  [&](const FormatOffer& o) { return o.pixelFormat == format.pixelFormat; });
        if (offer == camera_->formats.end()) offer = camera_->formats.begin();
        // Falls back to the first format; with no formats at all, the request fails.
        if (offer == camera_->formats.end()) return fail("no formats");
        format.pixelFormat = offer->pixelFormat;
        // A size outside the format's ranges becomes the first range's maximum.
        if (!offersSize(*offer, {format.width, format.height})) {
            format.width = offer->sizes.front().maximum.width;
            format.height = offer->sizes.front().maximum.height;
        }
        // answerSize overrides whatever the steps above chose.
        if (camera_->answerSize) {
            format.width = camera_->answerSize->width;
            format.height = camera_->answerSize->height;
        }
        // Only YUYV gets a stride and an image size; other formats report 0 for both.
        format.bytesPerLine = format.pixelFormat == V4L2_PIX_FMT_YUYV ? format.width * 2 : 0;
        format.imageSize = format.pixelFormat == V4L2_PIX_FMT_YUYV ? format.width * format.height * 2 : 0;
        format_ = format;
        return true;
    }
    bool setFrameInterval(uint32_t& numerator, uint32_t& denominator) override {
        if (!camera_->intervalSupported) return fail("no frame interval control");
        std::lock_guard lock(camera_->mutex);
        camera_->intervalRequests.emplace_back(numerator, denominator);
        return true;
    }
    bool startStreaming() override {
        // The picture is built once, at the format in force when streaming starts, and is always
        // encoded as YUYV whatever pixel format was negotiated.
        rotalux::RgbImage picture(format_.width, format_.height);
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) picture.at(x, y) = camera_->colour;
        frame_ = encodeYuyv(picture);
        return true;
    }
    ReadStatus readFrame(int timeoutMs, const FrameConsumer& consume) override {
        {
            std::unique_lock lock(wakeMutex_);
            // Waits up to the shorter of the timeout and the camera's frame interval, ending early
            // if interruptRead is called.
            auto wait = std::chrono::milliseconds(std::min(timeoutMs, camera_->frameIntervalMs));
            // interrupted_ is never cleared, so after one interrupt every later read returns
            // interrupted at once.
            if (wake_.wait_for(lock, wait, [this] { return interrupted_; })) return ReadStatus::interrupted;
        }
        // The comma records the error and then returns deviceLost; unplugging is checked before
        // the delivering switch.
        if (camera_->unplugged) return fail("unplugged"), ReadStatus::deviceLost;
        if (!camera_->delivering) return ReadStatus::timedOut;
        consume(frame_.data(), frame_.size());
        std::lock_guard lock(camera_->mutex);
        ++camera_->framesDelivered;
        return ReadStatus::frame;
    }
    void interruptRead() override {
        {
            std::lock_guard lock(wakeMutex_);
            interrupted_ = true;
        }
        wake_.notify_all();
    }
    void stopStreaming() override {}

    std::vector<CameraControl> controls() override {
        std::lock_guard lock(camera_->mutex);
        std::vector<CameraControl> listed;
        int32_t autoExposure = 0;
        for (const FakeControl& control : camera_->controls)
            if (control.info.id == V4L2_CID_EXPOSURE_AUTO) autoExposure = control.value;
        for (const FakeControl& control : camera_->controls) {
            CameraControl info = control.info;
            info.value = control.value;
            // Exposure time is inactive while auto exposure holds 3, the aperture priority entry.
            info.inactive = info.id == V4L2_CID_EXPOSURE_ABSOLUTE && autoExposure == 3;
            listed.push_back(info);
        }
        return listed;
    }
    bool getControl(uint32_t id, int32_t& value) override {
        std::lock_guard lock(camera_->mutex);
        for (const FakeControl& control : camera_->controls)
            if (control.info.id == id) return value = control.value, true;
        return fail("VIDIOC_G_CTRL: Invalid argument");
    }
    bool setControl(uint32_t id, int32_t value) override {
        std::lock_guard lock(camera_->mutex);
        for (FakeControl& control : camera_->controls) {
            if (control.info.id != id) continue;
            // Only the minimum and maximum are checked; for example, brightness 999 fails against
            // 255 with this "out of range" text.
            if (value < control.info.minimum || value > control.info.maximum)
                return fail("VIDIOC_S_CTRL: Numerical result out of range");
            control.value = value;
            return true;
        }
        return fail("VIDIOC_S_CTRL: Invalid argument");
    }
    std::string lastError() const override {
        std::lock_guard lock(errorMutex_);
        return error_;
    }

private:
    // Always returns false, so callers can return fail(...) directly.
    bool fail(std::string message) {
        std::lock_guard lock(errorMutex_);
        error_ = std::move(message);
        return false;
    }

    std::shared_ptr<FakeCamera> camera_;
    V4l2Capabilities capabilities_;
    StreamFormat format_;
    std::vector<uint8_t> frame_;
    // Guards interrupted_ for the condition variable, apart from the camera's mutex and the error
    // mutex.
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool interrupted_ = false;
    mutable std::mutex errorMutex_;
    std::string error_;
};

// Nodes "/dev/video0", "/dev/video1" ... in the order cameras are added.
class FakeV4l2Backend final : public V4l2Backend {
public:
    std::shared_ptr<FakeCamera> add(std::shared_ptr<FakeCamera> camera) {
        cameras_.push_back(camera);
        return camera;
    }
    std::vector<std::string> nodePaths() override {
        std::vector<std::string> paths;
        for (size_t i = 0; i < cameras_.size(); ++i) paths.push_back("/dev/video" + std::to_string(i));
        return paths;
    }
    std::unique_ptr<V4l2Device> openNode(const std::string& path, std::string& error) override {
        // The number after "/dev/video" picks the camera, which matches the paths nodePaths hands
        // out.
        size_t index = std::stoul(path.substr(std::string("/dev/video").size()));
        // An unknown, unopenable or unplugged camera yields a null device and a "No such device"
        // error.
        if (index >= cameras_.size() || !cameras_[index]->openable || cameras_[index]->unplugged) {
            error = path + ": No such device";
            return nullptr;
        }
        return std::make_unique<FakeV4l2Device>(cameras_[index]);
    }

private:
    std::vector<std::shared_ptr<FakeCamera>> cameras_;
};

// Real time, and a count of the one-millisecond polls a source makes.
class CountingClock final : public rotalux::Clock {
public:
    uint32_t nowMs() override { return rotalux::RealClock::shared().nowMs(); }
    // Each call counts once whatever ms is, then really sleeps.
    void sleepMs(uint32_t ms) override {
        sleeps_.fetch_add(1);
        rotalux::RealClock::shared().sleepMs(ms);
    }
    int sleeps() const { return sleeps_.load(); }
    void resetCount() { sleeps_.store(0); }

private:
    std::atomic<int> sleeps_{0};
};

}  // namespace Vortiq::test
