#include "devices/v4l2/format_choice.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <map>

#include "fake_v4l2.h"

namespace Vortiq {
namespace {

using test::single;

TEST(FormatChoiceTest, ClosestOfferedSize) {
    const std::vector<FrameSize> offered = {{320, 240}, {640, 480}, {1280, 720}};
    struct Case {
        FrameSize wanted;
        FrameSize expected;
    };
    const Case cases[] = {
        {{1280, 720}, {1280, 720}}, {{1000, 700}, {1280, 720}}, {{600, 400}, {640, 480}},
        {{1, 1}, {320, 240}},       {{4000, 3000}, {1280, 720}},
        {{480, 360}, {640, 480}},  // equally far from 320x240 and 640x480: the larger
    };
    for (const Case& c : cases) {
        std::optional<FrameSize> chosen = closestSize(offered, c.wanted);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, c.expected) << c.wanted.width << "x" << c.wanted.height;
    }
    EXPECT_FALSE(closestSize({}, {640, 480}).has_value());
}

TEST(FormatChoiceTest, OfferedSizesAreDistinctNonZeroAndSmallestFirst) {
    std::vector<FormatOffer> offers = {
        {V4L2_PIX_FMT_YUYV, {single(640, 480), single(320, 240), single(0, 480)}},
        {V4L2_PIX_FMT_MJPEG, {single(1280, 720), single(640, 480)}},
    };
    EXPECT_EQ(offeredSizes(offers), (std::vector<FrameSize>{{320, 240}, {640, 480}, {1280, 720}}));
}

// A stepwise range would allow thousands of sizes; it contributes its ends and the common
// sizes that lie on its steps.
TEST(FormatChoiceTest, StepwiseRangeOffersItsEndsAndCommonSizesOnItsSteps) {
    std::vector<FormatOffer> offers = {{V4L2_PIX_FMT_YUYV, {{{64, 48}, {1280, 960}, 64, 48}}}};
    std::vector<FrameSize> sizes = offeredSizes(offers);
    for (FrameSize expected : {FrameSize{64, 48}, FrameSize{1280, 960}, FrameSize{640, 480}, FrameSize{1280, 720}})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), expected), sizes.end()) << expected.width << "x" << expected.height;
    // 352 - 64 is not a multiple of 64, and 1600 lies beyond the range.
    for (FrameSize absent : {FrameSize{352, 288}, FrameSize{1600, 1200}})
        EXPECT_EQ(std::find(sizes.begin(), sizes.end(), absent), sizes.end()) << absent.width << "x" << absent.height;
    EXPECT_TRUE(offersSize(offers[0], {1024, 768}));
    EXPECT_FALSE(offersSize(offers[0], {800, 600}));
}

TEST(FormatChoiceTest, PixelFormatPrefersUncompressedThatReachesTheWantedRate) {
    std::vector<FormatOffer> offers = {
        {V4L2_PIX_FMT_MJPEG, {single(1280, 720), single(640, 480)}},
        {V4L2_PIX_FMT_YUYV, {single(1280, 720), single(640, 480)}},
        {V4L2_PIX_FMT_NV12, {single(320, 240)}},
    };
    // Frames per second per format at 1280x720 (a USB 2 camera: uncompressed is slow there).
    std::map<uint32_t, double> rates = {{V4L2_PIX_FMT_MJPEG, 30}, {V4L2_PIX_FMT_YUYV, 10}};
    auto rateOf = [&](uint32_t format, FrameSize size) {
        if (size == FrameSize{640, 480}) return 30.0;
        auto it = rates.find(format);
        return it == rates.end() ? 0.0 : it->second;
    };
    struct Case {
        FrameSize size;
        double wantedRate;
        std::optional<uint32_t> expected;
    };
    const Case cases[] = {
        {{1280, 720}, 30, V4L2_PIX_FMT_MJPEG},    // only MJPEG keeps up
        {{1280, 720}, 0, V4L2_PIX_FMT_YUYV},      // no wish: uncompressed
        {{1280, 720}, 8, V4L2_PIX_FMT_YUYV},      // both keep up: uncompressed
        {{1280, 720}, 29.97, V4L2_PIX_FMT_MJPEG},
        {{1280, 720}, 60, V4L2_PIX_FMT_MJPEG},    // none keeps up: the fastest
        {{640, 480}, 30, V4L2_PIX_FMT_YUYV},
        {{320, 240}, 30, V4L2_PIX_FMT_NV12},      // rate unknown counts as keeping up
        {{800, 600}, 30, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choosePixelFormat(offers, c.size, c.wantedRate, rateOf), c.expected)
            << c.size.width << "x" << c.size.height << " at " << c.wantedRate;
}

TEST(FormatChoiceTest, FormatsThatCannotBeConvertedAreNotOffered) {
    auto camera = std::make_shared<test::FakeCamera>();
    camera->formats = {{V4L2_PIX_FMT_H264, {single(1920, 1080)}}, {V4L2_PIX_FMT_YUYV, {single(640, 480)}}};
    test::FakeV4l2Device device(camera);
    std::vector<FormatOffer> offers = readFormatOffers(device);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].pixelFormat, uint32_t{V4L2_PIX_FMT_YUYV});
}

}  // namespace
}  // namespace Vortiq
