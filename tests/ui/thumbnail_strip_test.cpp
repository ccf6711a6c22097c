// The strip of key-frame thumbnails that the main window and the dialogs share: its
// scrolling, clicks and selection frame without a widget, the picture of the visible
// thumbnails, and the dialogs' strip widget with its navigation row.

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "capture/key_frame.h"
#include "core/string_table.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"
#include "ui/key_frame_strip.h"
#include "ui/thumbnail_strip.h"

namespace rotalux {
namespace {

KeyFrameStrip strip(int32_t count, int32_t thumbWidth = 160, int32_t stripWidth = 1280) {
    KeyFrameStrip s;
    s.setGeometry(thumbWidth, stripWidth);
    s.setCount(count);
    return s;
}

TEST(KeyFrameStripTest, LastScrollsFlushRightAndFirstScrollsToZero) {
    for (int32_t count : {9, 20, 37, 120}) {
        SCOPED_TRACE(count);
        KeyFrameStrip s = strip(count);
        s.scrollToShow(count - 1);
        const int32_t rightEdge = s.thumbnailX(count - 1) + s.thumbWidth();
        EXPECT_LE(rightEdge, s.stripWidth());
        EXPECT_GE(rightEdge, s.stripWidth() - 10);
        s.scrollToShow(0);
        EXPECT_EQ(s.position(), 0);
        EXPECT_EQ(s.offset(), 0);
    }
}

TEST(KeyFrameStripTest, SteppingThroughAStripKeepsTheSelectedThumbnailInside) {
    KeyFrameStrip s = strip(40, 160, 1210);
    auto visible = [&](int32_t i) {
        const int32_t x = s.thumbnailX(i);
        return x >= 0 && x + s.thumbWidth() <= s.stripWidth();
    };
    for (int32_t i = 0; i < 40; ++i) {
        s.scrollToShow(i);
        EXPECT_TRUE(visible(i)) << "forward " << i << " at position " << s.position();
    }
    for (int32_t i = 39; i >= 0; --i) {
        s.scrollToShow(i);
        EXPECT_TRUE(visible(i)) << "backward " << i << " at position " << s.position();
    }
}

TEST(KeyFrameStripTest, FewKeyFramesIgnoreTheScrollBarAndClicksBeyondTheLastSelectNothing) {
    KeyFrameStrip s = strip(5);
    for (int32_t position : {0, 1, 50, 100}) {
        s.setPosition(position);
        EXPECT_EQ(s.offset(), 0);
    }
    EXPECT_EQ(s.indexAt(0), 0);
    EXPECT_EQ(s.indexAt(159), 0);
    EXPECT_EQ(s.indexAt(160), 1);
    EXPECT_EQ(s.indexAt(5 * 160 - 1), 4);
    EXPECT_EQ(s.indexAt(5 * 160), -1);
    EXPECT_EQ(s.indexAt(1279), -1);

    // Scrolled, a click counts from the first pixel of the row.
    KeyFrameStrip long_ = strip(20);  // excess 1920 pixels
    long_.setPosition(50);
    EXPECT_EQ(long_.offset(), 960);
    EXPECT_EQ(long_.indexAt(0), 6);
    EXPECT_EQ(long_.indexAt(1279), (960 + 1279) / 160);
    long_.setPosition(100);
    EXPECT_EQ(long_.indexAt(1279), 19);
    long_.scrollBy(5);
    EXPECT_EQ(long_.position(), 100);
    long_.setPosition(-3);
    EXPECT_EQ(long_.position(), 0);
}

TEST(KeyFrameStripTest, SelectionFrameHugsTheThumbnailOrTheStripEdge) {
    KeyFrameStrip s = strip(20);
    s.setPosition(50);  // offset 960: thumbnail 6 starts at 0, thumbnail 5 at -160
    struct Case {
        int32_t index;
        std::optional<KeyFrameStrip::Frame> frame;
    };
    const Case cases[] = {
        {6, KeyFrameStrip::Frame{1, 1, 159, 89}},
        {7, KeyFrameStrip::Frame{161, 1, 319, 89}},
        {5, std::nullopt},                               // ends exactly at the left border
        {13, KeyFrameStrip::Frame{1121, 1, 1279, 89}},   // right edge on the strip's right edge
        {14, std::nullopt},                              // starts exactly at the right border
        {20, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(s.selectionFrame(c.index, 90), c.frame);
    }
    // A thumbnail cut by the left edge draws its frame from x = 1.
    s.setPosition(51);  // offset 979
    EXPECT_EQ(s.selectionFrame(6, 90), (KeyFrameStrip::Frame{1, 1, 140, 89}));
}

// ---- The picture of the visible thumbnails ----

TEST(StripPictureTest, ScrolledRowIsCutAtBothEdgesAndMissingThumbnailsKeepTheirPlace) {
    KeyFrameStrip s = strip(6, 10, 25);  // excess 35 pixels
    s.setPosition(20);                   // offset 7: thumbnail 0 shows its last 3 columns
    std::vector<RgbImage> thumbs;
    for (int32_t i = 0; i < 6; ++i) {
        thumbs.push_back(test::makeImage(10, 4, Rgb8{uint8_t(10 * i + 10), 0, 0}));
        for (int32_t y = 0; y < 4; ++y) thumbs.back().row(y)[9].green = 99;  // marks the last column
    }
    const Rgb8 background{255, 255, 255};
    const Rgb8 grey{90, 90, 90};
    RgbImage picture;
    auto thumbnailAt = [&](int32_t index) { return index == 1 ? nullptr : &thumbs[size_t(index)]; };

    composeStripPicture(s, 3, thumbnailAt, background, std::nullopt, picture);
    ASSERT_EQ(picture.size(), (ImageSize{25, 3}));
    EXPECT_EQ(picture.at(0, 0), (Rgb8{10, 0, 0}));   // column 7 of thumbnail 0
    EXPECT_EQ(picture.at(2, 2), (Rgb8{10, 99, 0}));  // its last column
    EXPECT_EQ(picture.at(3, 0), background);          // thumbnail 1 has no picture
    EXPECT_EQ(picture.at(12, 1), background);
    EXPECT_EQ(picture.at(13, 0), (Rgb8{30, 0, 0}));  // thumbnail 2, whole
    EXPECT_EQ(picture.at(22, 0), (Rgb8{30, 99, 0}));
    EXPECT_EQ(picture.at(23, 0), (Rgb8{40, 0, 0}));  // thumbnail 3, cut by the right edge
    EXPECT_EQ(picture.at(24, 2), (Rgb8{40, 0, 0}));

    composeStripPicture(s, 3, thumbnailAt, background, grey, picture);
    EXPECT_EQ(picture.at(3, 0), grey);
    EXPECT_EQ(picture.at(12, 2), grey);
    EXPECT_EQ(picture.at(13, 0), (Rgb8{30, 0, 0}));

    // A strip taller than the thumbnails keeps the background below them; none at all is
    // background only.
    composeStripPicture(s, 6, thumbnailAt, background, grey, picture);
    EXPECT_EQ(picture.at(13, 3), (Rgb8{30, 0, 0}));
    EXPECT_EQ(picture.at(13, 4), background);
    s.setCount(0);
    composeStripPicture(s, 3, thumbnailAt, background, grey, picture);
    EXPECT_EQ(picture.at(0, 0), background);
    EXPECT_EQ(picture.at(24, 2), background);
}

// ---- The dialogs' strip widget ----

constexpr ImageSize kThumb{40, 30};
constexpr int kVisible = 8;

Rgb8 colourOf(int index) { return Rgb8{uint8_t(12 * index), uint8_t(200 - 8 * index), 60}; }

// Key frames of plain colours, held in memory.
class ColouredKeyFrames {
public:
    explicit ColouredKeyFrames(int count) {
        const Vortiq::KeyFrameFolders folders{root.path(), root.path()};
        for (int i = 0; i < count; ++i)
            owned.push_back(std::make_unique<Vortiq::KeyFrame>(test::makeImage(80, 60, colourOf(i)), nullptr, i, folders));
    }
    std::vector<Vortiq::KeyFrame*> list() const {
        std::vector<Vortiq::KeyFrame*> keyFrames;
        for (const auto& keyFrame : owned) keyFrames.push_back(keyFrame.get());
        return keyFrames;
    }

private:
    test::TempDataRoot root;
    std::vector<std::unique_ptr<Vortiq::KeyFrame>> owned;
};

QColor qcolour(Rgb8 c) { return QColor(c.red, c.green, c.blue); }

TEST(ThumbnailStripTest, SelectionScrollsTheRowAndIsFramedAndClicksReportTheThumbnailHit) {
    ColouredKeyFrames keyFrames(20);
    CThumbnailStrip widget(kThumb, kVisible);
    ASSERT_EQ(widget.size(), QSize(kThumb.width * kVisible, kThumb.height));
    widget.setKeyFrames(keyFrames.list());
    widget.setSelected(15);

    // The scroll bar and the row agree, and the row is where the main window's strip would be.
    KeyFrameStrip expected = strip(20, kThumb.width, kThumb.width * kVisible);
    expected.scrollToShow(15);
    EXPECT_EQ(widget.scrollBar()->value(), expected.position());
    EXPECT_EQ(widget.geometry().offset(), expected.offset());
    const int x = expected.thumbnailX(15);
    ASSERT_GE(x, 0);
    ASSERT_LE(x + kThumb.width, widget.width());

    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(shown.pixelColor(x + kThumb.width / 2, kThumb.height / 2), qcolour(colourOf(15)));
    EXPECT_EQ(shown.pixelColor(x + 1, kThumb.height / 2), QColor(0, 255, 0)) << "the selection frame";
    EXPECT_EQ(shown.pixelColor(x - kThumb.width / 2, kThumb.height / 2), qcolour(colourOf(14)));

    QSignalSpy clicks(&widget, &CThumbnailStrip::clicked);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(x + 5, 5));
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(x - 1, 5));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0][0].toInt(), 15);
    EXPECT_EQ(clicks[1][0].toInt(), 14);

    // Moving the scroll bar moves the row: at its start the first key frame is at the left.
    widget.scrollBar()->setValue(0);
    const QImage start = widget.grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(start.pixelColor(kThumb.width / 2, kThumb.height / 2), qcolour(colourOf(0)));
}

TEST(ThumbnailStripTest, ShortRowIgnoresTheScrollBarAndClicksBeyondTheLastKeyFrame) {
    ColouredKeyFrames keyFrames(3);
    CThumbnailStrip widget(kThumb, kVisible);
    widget.setKeyFrames(keyFrames.list());
    widget.setSelected(2);
    widget.scrollBar()->setValue(60);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(shown.pixelColor(kThumb.width / 2, 5), qcolour(colourOf(0)));
    EXPECT_EQ(shown.pixelColor(5 * kThumb.width, 5), QColor(0, 0, 0)) << "black beyond the row";

    QSignalSpy clicks(&widget, &CThumbnailStrip::clicked);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(3 * kThumb.width + 2, 5));
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(2 * kThumb.width + 2, 5));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 2);
}

TEST(ThumbnailStripTest, NavigationRowHoldsTheButtonsAndTheStripsScrollBar) {
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* widget = new CThumbnailStrip(kThumb, kVisible, &dialog);
    layout->addWidget(widget);
    const StripNavigation buttons = addStripNavigation(*layout, *widget, &dialog);
    EXPECT_EQ(buttons.previous, dialog.findChild<QPushButton*>("previous"));
    EXPECT_EQ(buttons.next, dialog.findChild<QPushButton*>("next"));
    EXPECT_EQ(buttons.previous->toolTip().toStdString(), loadString(149));
    EXPECT_EQ(buttons.next->toolTip().toStdString(), loadString(150));
    EXPECT_EQ(widget->scrollBar()->parentWidget(), &dialog);
    EXPECT_EQ(widget->scrollBar()->maximum(), KeyFrameStrip::kMaxPosition);
}

}  // namespace
}  // namespace rotalux
