#include "edit/ui/edit_widgets.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "capture/key_frame.h"
#include "core/string_table.h"
#include "edit/number_text.h"

QString tr8(const char* utf8) { return QString::fromUtf8(utf8); }

QString stringEntry(int number) { return QString::fromStdString(rotalux::loadString(number)); }

rotalux::ImageSize availableScreenSize(const QWidget* widget) {
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return {1366, 768};
    const QRect area = screen->availableGeometry();
    return {area.width(), area.height()};
}

CThumbnailStrip::CThumbnailStrip(rotalux::ImageSize thumbnail, int visible, QWidget* parent)
    : QWidget(parent), thumbnail_(thumbnail), visible_(visible), scrollBar_(new QScrollBar(Qt::Horizontal)) {
    setFixedSize(thumbnail.width * visible, thumbnail.height);
    scrollBar_->setRange(0, 100);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(10);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { update(); });
}

void CThumbnailStrip::setKeyFrames(std::vector<Vortiq::KeyFrame*> keyFrames) {
    keyFrames_ = std::move(keyFrames);
    update();
}

void CThumbnailStrip::setSelected(int index) {
    selected_ = index;
    scrollToSelection();
    update();
}

int CThumbnailStrip::overflow() const { return int(keyFrames_.size()) * thumbnail_.width - width(); }

int CThumbnailStrip::offset() const {
    const int over = overflow();
    return over > 0 ? int(double(over) / 100 * scrollBar_->value()) : 0;
}

void CThumbnailStrip::scrollToSelection() {
    const int over = overflow();
    if (over <= 0 || selected_ < 0) return;
    const double perUnit = double(over) / 100;
    const int tw = thumbnail_.width;
    const int x = selected_ * tw - offset();
    int position = scrollBar_->value();
    if (x > 9 && x + tw > width() - 10) position = std::min(100, int(position + (x + tw + tw / 2 - width()) / perUnit) + 1);
    else if (x <= 9) position = std::max(0, int(position - (tw / 2 - x) / perUnit) - 1);
    scrollBar_->setValue(position);
}

void CThumbnailStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int b = offset();
    const int tw = thumbnail_.width;
    const int first = tw > 0 ? b / tw : 0;
    for (int i = first; i < int(keyFrames_.size()) && i < first + visible_ + 1; ++i) {
        const rotalux::RgbImage* thumb = keyFrames_[i]->thumbnail(tw, thumbnail_.height);
        const int x = i * tw - b;
        if (thumb == nullptr) {
            painter.fillRect(x, 0, tw, thumbnail_.height, QColor(90, 90, 90));
            continue;
        }
        const QImage image(reinterpret_cast<const uchar*>(thumb->pixels), thumb->width, thumb->height,
                           thumb->stride * 3, QImage::Format_RGB888);
        painter.drawImage(x, 0, image);
    }
    if (selected_ >= 0) {
        painter.setPen(QPen(QColor(0, 255, 0), 2));
        painter.drawRect(selected_ * tw - b + 1, 1, tw - 2, thumbnail_.height - 2);
    }
}

void CThumbnailStrip::mousePressEvent(QMouseEvent* event) {
    if (thumbnail_.width <= 0) return;
    const int index = (offset() + int(event->position().x())) / thumbnail_.width;
    if (index >= 0 && index < int(keyFrames_.size())) emit clicked(index);
}

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent) {}

double CNumEdit::value() const { return Vortiq::numberTextValue(text().toStdString()); }

void CNumEdit::setValue(double value) { setText(QString::fromStdString(Vortiq::numberText(value, decimals_))); }

void CNumEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool editingKey = typed.isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                            event->matches(QKeySequence::Paste) || event->matches(QKeySequence::SelectAll) ||
                            event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
                            event->matches(QKeySequence::Undo);
    if (!editingKey && (typed.size() != 1 || !Vortiq::numberKeyAccepted(typed.at(0).unicode(), decimals_))) {
        event->accept();
        return;
    }
    const QString before = text();
    const int cursor = cursorPosition();
    QLineEdit::keyPressEvent(event);
    if (!Vortiq::numberTextAccepted(text().toStdString(), decimals_)) {
        setText(before);
        setCursorPosition(cursor);
    }
}

CTextStatic::CTextStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void CTextStatic::setFontHeight(int pixels) {
    QFont f = font();
    f.setPixelSize(pixels);
    f.setBold(false);
    setFont(f);
}

void CTextStatic::setTextColor(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void CTextStatic::setSwatch(const QColor& colour) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setFrameStyle(QFrame::Box | QFrame::Plain);
}

namespace {
constexpr int kPreviousTip = 149;  // "前一张"
constexpr int kNextTip = 150;      // "后一张"
}  // namespace

StripNavigation addStripNavigation(QBoxLayout& into, CThumbnailStrip& strip, QWidget* parent) {
    auto* row = new QHBoxLayout;
    StripNavigation buttons{new QPushButton(QStringLiteral("<"), parent), new QPushButton(QStringLiteral(">"), parent)};
    buttons.previous->setObjectName("previous");
    buttons.next->setObjectName("next");
    buttons.previous->setToolTip(stringEntry(kPreviousTip));
    buttons.next->setToolTip(stringEntry(kNextTip));
    for (QPushButton* button : {buttons.previous, buttons.next}) {
        button->setFixedWidth(28);
        row->addWidget(button);
    }
    row->addWidget(strip.scrollBar(), 1);
    into.addLayout(row);
    return buttons;
}
