/*
 * Shows a row of key-frame thumbnails and reports clicks on them. All geometry is left to the
 * rotalux::KeyFrameStrip in geometry_: the scroll position, which index lies under a pixel, and
 * the selection frame. The scroll bar writes geometry_'s position through its valueChanged
 * connection, and scrollToSelection writes it back the other way. Each paint composes the row into
 * picture_, which is reused between paints, then draws the green selection rectangle on top.
 * addStripNavigation only creates and lays out the buttons; connecting them is left to the caller.
 */
#include "ui/thumbnail_strip.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "capture/key_frame.h"
#include "ui/qt_text.h"

namespace {

constexpr int kPreviousTip = 149;  // "前一张"
constexpr int kNextTip = 150;      // "后一张"
constexpr rotalux::Rgb8 kBackground{0, 0, 0};
constexpr rotalux::Rgb8 kMissingThumbnail{90, 90, 90};

}  // namespace

CThumbnailStrip::CThumbnailStrip(rotalux::ImageSize thumbnail, int visible, QWidget* parent)
    : QWidget(parent), thumbnail_(thumbnail), scrollBar_(new QScrollBar(Qt::Horizontal)) {
    // With 160 x 90 thumbnails and 8 visible, the widget is fixed at 1280 x 90 and geometry_ gets
    // 160 and 1280.
    setFixedSize(thumbnail.width * visible, thumbnail.height);
    geometry_.setGeometry(thumbnail.width, thumbnail.width * visible);
    scrollBar_->setRange(0, rotalux::KeyFrameStrip::kMaxPosition);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(10);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        geometry_.setPosition(value);
        update();
    });
}

void CThumbnailStrip::setKeyFrames(std::vector<Vortiq::KeyFrame*> keyFrames) {
    keyFrames_ = std::move(keyFrames);
    // The count must follow the vector at once, because paintEvent indexes keyFrames_ with
    // whatever indexes geometry_ hands out.
    geometry_.setCount(int32_t(keyFrames_.size()));
    update();
}

void CThumbnailStrip::setSelected(int index) {
    selected_ = index;
    scrollToSelection();
    update();
}

void CThumbnailStrip::scrollToSelection() {
    // -1, the initial value, means no selection, so nothing scrolls.
    if (selected_ < 0) return;
    geometry_.scrollToShow(selected_);
    scrollBar_->setValue(geometry_.position());
}

void CThumbnailStrip::paintEvent(QPaintEvent*) {
    const auto thumbnailAt = [this](int32_t index) {
        return keyFrames_[size_t(index)]->thumbnail(thumbnail_.width, thumbnail_.height);
    };
    rotalux::composeStripPicture(geometry_, height(), thumbnailAt, kBackground, kMissingThumbnail, picture_);
    QPainter painter(this);
    if (picture_.empty()) return;
    // The stride counts pixels, so multiplying by three gives bytes per line for RGB888.
    painter.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(picture_.pixels), picture_.width, picture_.height,
                                   picture_.stride * 3, QImage::Format_RGB888));
    if (auto frame = geometry_.selectionFrame(selected_, height())) {
        painter.setPen(QPen(QColor(0, 255, 0), 2));
        painter.drawRect(QRectF(QPointF(frame->left, frame->top), QPointF(frame->right, frame->bottom)));
    }
}

void CThumbnailStrip::mousePressEvent(QMouseEvent* event) {
    const int index = geometry_.indexAt(int(event->position().x()));
    if (index >= 0) emit clicked(index);
}

StripNavigation addStripNavigation(QBoxLayout& into, CThumbnailStrip& strip, QWidget* parent) {
    auto* row = new QHBoxLayout;
    StripNavigation buttons{new QPushButton(QStringLiteral("<"), parent), new QPushButton(QStringLiteral(">"), parent)};
    buttons.previous->setObjectName("previous");
    buttons.next->setObjectName("next");
    buttons.previous->setToolTip(stringText(kPreviousTip));
    buttons.next->setToolTip(stringText(kNextTip));
    for (QPushButton* button : {buttons.previous, buttons.next}) {
        button->setFixedWidth(28);
        row->addWidget(button);
    }
    row->addWidget(strip.scrollBar(), 1);
    into.addLayout(row);
    return buttons;
}
