// The preview control's drawing steps, read back from the rendered framebuffer.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdlib>

#include "ui/opengl_control.h"
#include "support/synthetic_frames.h"

// Sanitizer builds: the software GL driver leaves allocations from code it has unloaded by
// the time leaks are checked, which no suppression can name; leak checking is off for the
// programs that create GL contexts (the other sanitizer checks stay on).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using rotalux::Rgb8;
using rotalux::RgbImage;
using rotalux::test::makeImage;

// The widget size; render() expects the grabbed framebuffer to match it exactly.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The colour of every pixel that nothing was drawn on.
const QColor kWhite(255, 255, 255);

class OpenGLControlTest : public ::testing::Test {
protected:
    // The widget must be shown and exposed before its framebuffer can be grabbed. The assertion
    // ends the test if the display never exposes it.
    void SetUp() override {
        control_.resize(kWidth, kHeight);
        control_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control_));
    }
    // Renders with the routine and returns the picture at one framebuffer pixel per widget
    // pixel (the test display has no scaling).
    QImage render(COpenGLControl::PaintRoutine routine) {
        control_.setPaintRoutine(std::move(routine));
        // RGB888 drops alpha, so pixelColor compares only the colour channels.
        QImage picture = control_.grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(picture.size(), QSize(kWidth, kHeight));
        return picture;
    }

    COpenGLControl control_;
};

::testing::AssertionResult near(const QColor& expected, const QColor& actual, int tolerance = 2) {
    // Each channel may differ by up to the tolerance, which allows for the GL driver's rounding.
    if (std::abs(expected.red() - actual.red()) <= tolerance && std::abs(expected.green() - actual.green()) <= tolerance &&
        std::abs(expected.blue() - actual.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected.name().toStdString() << ", got "
                                         << actual.name().toStdString();
}

QColor colourOf(Rgb8 pixel) { return QColor(pixel.red, pixel.green, pixel.blue); }

// Distinct colour per pixel, so a skew or a swapped row shows.
RgbImage gradientImage(int width, int height) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = Rgb8{static_cast<uint8_t>(20 + 30 * x), static_cast<uint8_t>(40 + 50 * y), 77};
    return image;
}

TEST_F(OpenGLControlTest, DrawsTheImageTopRowFirstAtTheZoomOnWhite) {
    const RgbImage image = gradientImage(5, 4);
    for (double zoom : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(zoom);
        const QImage picture = render([&](COpenGLControl& c) {
            c.beginFrame();
            c.setZoom(zoom);
            c.drawImage(image);
            c.showFrame();
        });
        // Each image pixel covers a scale x scale block. At zoom 2, pixel (1, 0) covers
        // framebuffer columns 2 and 3 of rows 0 and 1.
        const int scale = static_cast<int>(zoom);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        ASSERT_TRUE(near(colourOf(image.at(x, y)), picture.pixelColor(x * scale + dx, y * scale + dy)))
                            << "image pixel " << x << "," << y;
        // The pixels just right of the image, just below it, and in the far corner must still be
        // white.
        EXPECT_TRUE(near(kWhite, picture.pixelColor(image.width * scale, 0)));
        EXPECT_TRUE(near(kWhite, picture.pixelColor(0, image.height * scale)));
        EXPECT_TRUE(near(kWhite, picture.pixelColor(kWidth - 1, kHeight - 1)));
    }
}

TEST_F(OpenGLControlTest, AlphaBlendsLaterImagesOverEarlierOnes) {
    const RgbImage red = makeImage(8, 8, Rgb8{255, 0, 0});
    const RgbImage blue = makeImage(4, 4, Rgb8{0, 0, 255});
    struct Case {
        uint8_t first, second;
    };
    // The cases are: opaque red, then partial red, then two nearly equal alphas.
    for (const Case& c : {Case{255, 100}, Case{155, 100}, Case{128, 127}}) {
        SCOPED_TRACE(testing::Message() << int(c.first) << " then " << int(c.second));
        const QImage picture = render([&](COpenGLControl& control) {
            control.beginFrame();
            control.drawImageWithAlpha(red, c.first);
            control.drawImageWithAlpha(blue, c.second);
            control.showFrame();
        });
        // Over white: the red image first, then blue over that where it covers.
        const double a1 = c.first / 255.0, a2 = c.second / 255.0;
        // Blending over white with alpha a gives colour·a + 255·(1 − a). With first = 155, a1 =
        // 155/255, so red alone is (255, 100, 100). Blue at 100 over that gives (155, 61, 161).
        const double redOnly[3] = {255.0, 255.0 * (1 - a1), 255.0 * (1 - a1)};
        const QColor expectRed(qRound(redOnly[0]), qRound(redOnly[1]), qRound(redOnly[2]));
        const QColor expectBoth(qRound(redOnly[0] * (1 - a2)), qRound(redOnly[1] * (1 - a2)),
                                qRound(255.0 * a2 + redOnly[2] * (1 - a2)));
        // (1, 1) lies under both images, (6, 6) only under the 8 x 8 red one, and (10, 10) under
        // neither.
        EXPECT_TRUE(near(expectBoth, picture.pixelColor(1, 1)));
        EXPECT_TRUE(near(expectRed, picture.pixelColor(6, 6)));
        EXPECT_TRUE(near(kWhite, picture.pixelColor(10, 10)));
    }
}

TEST_F(OpenGLControlTest, AlphaOf255DrawsExactlyAsDrawImage) {
    const RgbImage image = gradientImage(6, 5);
    const QImage plain = render([&](COpenGLControl& c) {
        c.beginFrame();
        c.setZoom(2);
        c.drawImage(image);
    });
    const QImage opaque = render([&](COpenGLControl& c) {
        c.beginFrame();
        c.setZoom(2);
        c.drawImageWithAlpha(image, 255);
    });
    // Compared without tolerance: alpha 255 must give exactly the same pixels as drawImage.
    EXPECT_EQ(plain, opaque);
}

TEST_F(OpenGLControlTest, StrideWiderThanTheWidthDrawsWithoutSkew) {
    // 8 pixels per row in memory, 5 shown; the hidden columns are magenta.
    RgbImage block = makeImage(8, 6, Rgb8{255, 0, 255});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) block.at(x, y) = Rgb8{static_cast<uint8_t>(40 * y), 200, static_cast<uint8_t>(30 * x)};
    // Only the copy's width shrinks, so its rows still start 8 pixels apart while 5 are to be
    // drawn.
    RgbImage view = block;
    view.width = 5;
    ASSERT_EQ(view.stride, 8);
    for (bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha ? "with alpha" : "plain");
        const QImage picture = render([&](COpenGLControl& c) {
            c.beginFrame();
            if (withAlpha)
                c.drawImageWithAlpha(view, 254);
            else
                c.drawImage(view);
        });
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_TRUE(near(colourOf(view.at(x, y)), picture.pixelColor(x, y), 3)) << x << "," << y;
        // Column 5 must be white. Magenta there would mean the hidden columns were drawn.
        for (int y = 0; y < 6; ++y) EXPECT_TRUE(near(kWhite, picture.pixelColor(5, y)));
    }
}

TEST_F(OpenGLControlTest, EmptyImagesDrawNothing) {
    RgbImage noRows = makeImage(4, 4, Rgb8{0, 0, 0});
    noRows.height = 0;  // pixels present, no rows: still nothing to draw
    const RgbImage empty;
    const QImage picture = render([&](COpenGLControl& c) {
        c.beginFrame();
        c.drawImage(noRows);
        c.drawImageWithAlpha(noRows, 100);
        c.drawImage(empty);
        c.drawImageWithAlpha(empty, 100);
    });
    // Every seventh pixel in each direction is sampled across the whole widget.
    for (int y = 0; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7) ASSERT_TRUE(near(kWhite, picture.pixelColor(x, y)));
}

TEST_F(OpenGLControlTest, LinesOutlinesAndTheCentreCrossLandOnTheirPixels) {
    // The rectangle's corners, (10, 10) to (30, 20), in widget pixels.
    const double box[4][2] = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
    const QImage picture = render([&](COpenGLControl& c) {
        c.beginFrame();
        c.setColor(1, 1, 0);
        c.drawOutline(box);
        c.setColor(0, 0, 1);
        c.drawLine(40, 5, 60, 5);
        c.drawCenterCross(0, 1, 0);
    });
    // The tolerance of 40 allows for line edges that are not fully covered. (20, 10) lies on the
    // top edge and (10, 15) on the left edge.
    EXPECT_TRUE(near(QColor(255, 255, 0), picture.pixelColor(20, 10), 40));
    EXPECT_TRUE(near(QColor(255, 255, 0), picture.pixelColor(10, 15), 40));
    EXPECT_TRUE(near(kWhite, picture.pixelColor(20, 15)));  // inside the outline
    EXPECT_TRUE(near(QColor(0, 0, 255), picture.pixelColor(50, 5), 40));
    // The cross runs along row 24 and column 32. (5, 24) is on its horizontal arm, (32, 40) on its
    // vertical arm, and (5, 26), two rows off the arm, is white.
    EXPECT_TRUE(near(QColor(0, 255, 0), picture.pixelColor(5, kHeight / 2), 40));
    EXPECT_TRUE(near(QColor(0, 255, 0), picture.pixelColor(kWidth / 2, 40), 40));
    EXPECT_TRUE(near(kWhite, picture.pixelColor(5, kHeight / 2 + 2)));
}

TEST_F(OpenGLControlTest, AControlWithoutHeightStillHasOneRowToDrawIn) {
    control_.resize(kWidth, 0);
    // A zero height is reported as 1, while the width is passed through unchanged.
    EXPECT_EQ(control_.drawHeight(), 1);
    EXPECT_EQ(control_.drawWidth(), kWidth);
    control_.setPaintRoutine([](COpenGLControl& c) {
        c.beginFrame();
        c.drawCenterCross(0, 1, 0);
    });
    // The test passes if this repaint completes.
    control_.repaint();  // must not fail on an empty surface
}

}  // namespace
