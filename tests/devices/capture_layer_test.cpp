/*
 * Tests CaptureLayer against a FakeV4l2Backend that every test fills with cameras before calling
 * makeLayer, and reads the device list in the backend's node order. Each test drives the layer
 * through opening, at the current or a requested size, then copying frames, using controls and
 * closing. It then checks both the layer's answers and the fake camera's records (requested sizes
 * and intervals, open count, control values), to see what the layer actually asked of the driver.
 * Failure switches on FakeCamera (delivering, unplugged, openable, answerSize, intervalSupported)
 * are flipped to reach the layer's error paths.
 */
#include "devices/v4l2/capture_layer.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "devices/v4l2/v4l2_system_device.h"
#include "fake_v4l2.h"

namespace Vortiq {
namespace {

using test::FakeCamera;
using test::FakeV4l2Backend;
using test::single;

class CaptureLayerTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so cameras added here never leak into another test.
    std::shared_ptr<FakeV4l2Backend> backend = std::make_shared<FakeV4l2Backend>();
    std::unique_ptr<CaptureLayer> makeLayer() {
        auto layer = std::make_unique<CaptureLayer>(backend);
        layer->setVerbose(false);
        return layer;
    }
    // 640x480 comes first and so is the default format; one larger and one smaller size let the
    // default and closest-size cases be told apart.
    static std::shared_ptr<FakeCamera> threeSizeCamera() {
        return FakeCamera::yuyv({{640, 480}, {1280, 720}, {320, 240}});
    }
};

TEST_F(CaptureLayerTest, EnumerationKeepsOnlyVideoCaptureNodesWithDistinctNames) {
    // Nodes /dev/video0 to /dev/video4: node 1 offers only metadata and node 2 cannot be opened,
    // so both are dropped. The second "USB Camera" (node 3) becomes "USB Camera (2)", which is why
    // devicePath(1) is /dev/video3.
    backend->add(FakeCamera::yuyv({{640, 480}}, "USB Camera"));
    auto metadata = backend->add(FakeCamera::yuyv({{640, 480}}, "USB Camera"));
    metadata->deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    backend->add(FakeCamera::yuyv({{640, 480}}, "Busy"))->openable = false;
    backend->add(FakeCamera::yuyv({{640, 480}}, "USB Camera"));
    backend->add(FakeCamera::yuyv({{640, 480}}, "Capture Card"));
    auto layer = makeLayer();
    EXPECT_EQ(layer->deviceNames(), (std::vector<std::string>{"USB Camera", "USB Camera (2)", "Capture Card"}));
    EXPECT_EQ(layer->devicePath(1), "/dev/video3");
    // -1, one past the three listed devices, and a far index all get the empty answer of each
    // accessor instead of failing.
    for (int index : {-1, 3, 20}) {
        EXPECT_EQ(layer->deviceName(index), "") << index;
        EXPECT_FALSE(layer->openDevice(index)) << index;
        EXPECT_FALSE(layer->hasNewFrame(index)) << index;
        EXPECT_EQ(layer->frameWidth(index), 0) << index;
        EXPECT_TRUE(layer->listFrameSizes(index).empty()) << index;
    }
}

TEST_F(CaptureLayerTest, AtMostTwentyDevices) {
    // Twenty-five openable cameras; the listed ones are the earliest in node order, index 19 still
    // naming "Camera 19".
    for (int i = 0; i < 25; ++i) backend->add(FakeCamera::yuyv({{640, 480}}, "Camera " + std::to_string(i)));
    auto layer = makeLayer();
    EXPECT_EQ(layer->deviceCount(), CaptureLayer::kMaxDevices);
    EXPECT_EQ(layer->deviceName(19), "Camera 19");
}

// This machine's own devices: whatever is there (usually nothing) is listed without error.
TEST_F(CaptureLayerTest, SystemEnumerationWorksWithOrWithoutDevices) {
    // A default-constructed layer reads this machine's real nodes; listVideoNodes is only an upper
    // bound because nodes that are not usable video capture devices are dropped.
    CaptureLayer layer;
    layer.setVerbose(false);
    EXPECT_LE(layer.deviceCount(), CaptureLayer::kMaxDevices);
    EXPECT_LE(static_cast<size_t>(layer.deviceCount()), listVideoNodes().size());
    for (const std::string& name : layer.deviceNames()) EXPECT_FALSE(name.empty());
    // A folder that does not exist yields an empty list, not an error.
    EXPECT_TRUE(listVideoNodes("/nonexistent-folder").empty());
}

TEST_F(CaptureLayerTest, DefaultSetUpUsesTheCurrentFormatAndCannotBeRepeated) {
    auto camera = backend->add(threeSizeCamera());
    auto layer = makeLayer();
    // With no size asked for, the driver's current format (the camera's defaultFormat, 640x480
    // YUYV) is kept.
    ASSERT_TRUE(layer->openDevice(0)) << layer->lastError(0);
    EXPECT_TRUE(layer->deviceIsOpen(0));
    EXPECT_EQ(layer->frameWidth(0), 640);
    EXPECT_EQ(layer->frameHeight(0), 480);
    EXPECT_EQ(layer->streamFormat(0).pixelFormat, uint32_t{V4L2_PIX_FMT_YUYV});
    // Opening an already open device fails in both forms and leaves the first stream's size in
    // place.
    EXPECT_FALSE(layer->openDevice(0));
    EXPECT_FALSE(layer->openDeviceAtSize(0, 320, 240));
    EXPECT_EQ(layer->frameWidth(0), 640);
    layer->closeDevice(0);
    EXPECT_FALSE(layer->deviceIsOpen(0));
    EXPECT_EQ(layer->frameWidth(0), 0);
    // The fake counts live device objects, so zero shows closeDevice destroyed the one it opened.
    EXPECT_EQ(camera->openCount(), 0);
}

TEST_F(CaptureLayerTest, SetUpAtSizeTakesTheClosestOfferedSize) {
    backend->add(threeSizeCamera());
    auto layer = makeLayer();
    struct Case {
        FrameSize wanted;
        FrameSize expected;
    };
    // Traced: 1000x700 goes to 1280x720 rather than 640x480, and 0x0 goes to the smallest size,
    // 320x240.
    for (Case c : {Case{{1280, 720}, {1280, 720}}, Case{{1000, 700}, {1280, 720}}, Case{{600, 400}, {640, 480}},
                   Case{{0, 0}, {320, 240}}}) {
        ASSERT_TRUE(layer->openDeviceAtSize(0, c.wanted.width, c.wanted.height));
        EXPECT_EQ((FrameSize{layer->frameWidth(0), layer->frameHeight(0)}), c.expected)
            << c.wanted.width << "x" << c.wanted.height;
        // Closed each pass, since a second open on an open device is refused.
        layer->closeDevice(0);
    }
}

TEST_F(CaptureLayerTest, TheDriversChoiceIsReportedAndDelivered) {
    auto camera = backend->add(threeSizeCamera());
    // The fake driver replies 320x240 to every format request, whatever was asked.
    camera->answerSize = FrameSize{320, 240};
    auto layer = makeLayer();
    ASSERT_TRUE(layer->openDeviceAtSize(0, 1280, 720));
    // The layer asked for 1280x720, yet reports and delivers the driver's 320x240, so a 320x240
    // target is accepted.
    EXPECT_EQ(camera->requests().back(), (FrameSize{1280, 720}));
    EXPECT_EQ(layer->frameWidth(0), 320);
    EXPECT_EQ(layer->frameHeight(0), 240);
    rotalux::RgbImage frame(320, 240);
    EXPECT_TRUE(layer->copyFrame(0, frame));
}

TEST_F(CaptureLayerTest, DeviceWithoutConvertibleFormatIsNotSetUp) {
    // A default FakeCamera has no formats and no controls; giving it only H264, which is not
    // convertible, leaves nothing to open or list.
    auto camera = backend->add(std::make_shared<FakeCamera>());
    camera->formats = {{V4L2_PIX_FMT_H264, {single(1920, 1080)}}};
    camera->defaultFormat = {V4L2_PIX_FMT_H264, 1920, 1080, 0, 0};
    auto layer = makeLayer();
    EXPECT_FALSE(layer->openDevice(0));
    EXPECT_FALSE(layer->lastError(0).empty());
    EXPECT_EQ(layer->frameWidth(0), 0);
    EXPECT_TRUE(layer->listFrameSizes(0).empty());
}

TEST_F(CaptureLayerTest, FrameSizesComeFromEveryConvertibleFormat) {
    auto camera = backend->add(threeSizeCamera());
    camera->formats.push_back({V4L2_PIX_FMT_MJPEG, {single(1920, 1080), single(640, 480)}});
    camera->formats.push_back({V4L2_PIX_FMT_H264, {single(3840, 2160)}});
    auto layer = makeLayer();
    // YUYV's three sizes and MJPEG's two merge into four distinct sizes, smallest first; H264's
    // 3840x2160 is absent.
    std::vector<FrameSize> expected = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
    EXPECT_EQ(layer->listFrameSizes(0), expected);  // without set-up
    ASSERT_TRUE(layer->openDevice(0));
    EXPECT_EQ(layer->listFrameSizes(0), expected);  // and while streaming
}

TEST_F(CaptureLayerTest, FrameIntervalIsAskedForOnlyWhenSet) {
    struct Case {
        int64_t interval;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    };
    // Intervals are in units of 1/10,000,000 s, sent as a reduced fraction: 400000/10000000
    // becomes 1/25, 333333/10000000 cannot be reduced, and 0 sends no request.
    const Case cases[] = {{0, {}}, {333333, {{333333, 10000000}}}, {400000, {{1, 25}}}};
    for (const Case& c : cases) {
        auto camera = backend->add(threeSizeCamera());
        auto layer = makeLayer();
        // Each pass adds a camera and builds a fresh layer, so the last index is the newest
        // camera, whose record holds only this pass's request.
        int index = layer->deviceCount() - 1;
        layer->setFrameInterval(index, c.interval);
        ASSERT_TRUE(layer->openDevice(index));
        EXPECT_EQ(camera->intervals(), c.expected) << c.interval;
    }
    // A device without frame interval control still streams.
    auto fixedRate = backend->add(threeSizeCamera());
    // The fake driver now refuses the interval request; opening must still succeed.
    fixedRate->intervalSupported = false;
    auto layer = makeLayer();
    layer->setFrameInterval(layer->deviceCount() - 1, 333333);
    EXPECT_TRUE(layer->openDevice(layer->deviceCount() - 1));
}

TEST_F(CaptureLayerTest, CopyFrameDeliversTheCameraPictureInRgbOnce) {
    auto camera = backend->add(threeSizeCamera());
    auto layer = makeLayer();
    ASSERT_TRUE(layer->openDevice(0));
    rotalux::RgbImage frame(640, 480);
    ASSERT_TRUE(layer->copyFrame(0, frame));
    // 24 allows for the rounding in the YUYV round trip; corners show the whole frame was written.
    EXPECT_TRUE(test::nearColour(camera->colour, frame.at(0, 0), 24));
    EXPECT_TRUE(test::nearColour(camera->colour, frame.at(639, 479), 24));
    // A target of another size is refused, not overrun.
    rotalux::RgbImage wrong(320, 240);
    EXPECT_FALSE(layer->copyFrame(0, wrong));
    // Stalled: nothing new after the last copy, so the copy waits its second and fails.
    camera->delivering = false;
    layer->copyFrame(0, frame);  // a frame converted before the stall may still be waiting
    EXPECT_FALSE(layer->hasNewFrame(0));
    EXPECT_FALSE(layer->copyFrame(0, frame));
}

TEST_F(CaptureLayerTest, UnpluggedDeviceFailsEveryReadUntilClosedAndOpensAgainWhenBack) {
    auto camera = backend->add(threeSizeCamera());
    auto layer = makeLayer();
    ASSERT_TRUE(layer->openDevice(0));
    rotalux::RgbImage frame(640, 480);
    ASSERT_TRUE(layer->copyFrame(0, frame));
    camera->unplugged = true;
    while (!layer->deviceLost(0)) layer->copyFrame(0, frame);
    EXPECT_FALSE(layer->hasNewFrame(0));
    EXPECT_FALSE(layer->copyFrame(0, frame));
    // A lost device stays open until the caller closes it.
    EXPECT_TRUE(layer->deviceIsOpen(0));
    layer->closeDevice(0);
    // The backend refuses to open an unplugged camera.
    EXPECT_FALSE(layer->openDevice(0));
    camera->unplugged = false;
    ASSERT_TRUE(layer->openDevice(0));
    EXPECT_TRUE(layer->copyFrame(0, frame));
}

TEST_F(CaptureLayerTest, ControlsWorkWhileStreamingAndNotAfterClose) {
    auto camera = backend->add(threeSizeCamera());
    auto layer = makeLayer();
    EXPECT_EQ(layer->controls(0), nullptr);
    ASSERT_TRUE(layer->openDevice(0));
    std::shared_ptr<CameraControls> controls = layer->controls(0);
    ASSERT_NE(controls, nullptr);
    std::vector<CameraControl> listed = controls->list();
    // The fake's three standard controls; exposure time is inactive because auto exposure starts
    // at 3.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].name, "Auto Exposure");
    EXPECT_EQ(listed[1].menu.size(), 2u);
    EXPECT_TRUE(listed[2].inactive);

    EXPECT_TRUE(controls->set(V4L2_CID_BRIGHTNESS, 200));
    int32_t value = 0;
    EXPECT_TRUE(controls->get(V4L2_CID_BRIGHTNESS, value));
    EXPECT_EQ(value, 200);
    // 999 lies beyond brightness's maximum of 255.
    EXPECT_FALSE(controls->set(V4L2_CID_BRIGHTNESS, 999));
    EXPECT_NE(controls->lastError().find("out of range"), std::string::npos);
    // Auto exposure 1 (manual) makes the exposure time control active again.
    EXPECT_TRUE(controls->set(V4L2_CID_EXPOSURE_AUTO, 1));
    EXPECT_FALSE(controls->list()[2].inactive);
    EXPECT_TRUE(controls->resetToDefaults());
    // Reset returns brightness from 200 to its default, 128.
    EXPECT_EQ(camera->controlValue(V4L2_CID_BRIGHTNESS), 128);

    layer->closeDevice(0);
    // The controls object outlives the close but is disconnected: sets fail, lists are empty and
    // the camera keeps 128.
    EXPECT_FALSE(controls->connected());
    EXPECT_FALSE(controls->set(V4L2_CID_BRIGHTNESS, 100));
    EXPECT_TRUE(controls->list().empty());
    EXPECT_EQ(camera->controlValue(V4L2_CID_BRIGHTNESS), 128);
}

TEST_F(CaptureLayerTest, DestroyingTheLayerReleasesEveryDevice) {
    auto first = backend->add(threeSizeCamera());
    auto second = backend->add(threeSizeCamera());
    {
        auto layer = makeLayer();
        ASSERT_TRUE(layer->openDevice(0));
        ASSERT_TRUE(layer->openDevice(1));
        EXPECT_EQ(first->openCount() + second->openCount(), 2);
    }
    // Destroying the layer destroyed both device objects, bringing each camera's open count back
    // to zero.
    EXPECT_EQ(first->openCount() + second->openCount(), 0);
}

}  // namespace
}  // namespace Vortiq
