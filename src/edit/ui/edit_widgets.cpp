#include "edit/ui/edit_widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "core/string_table.h"
#include "edit/number_text.h"
#include "ui/thumbnail_strip.h"

QString tr8(const char* utf8) { return QString::fromUtf8(utf8); }

QString stringEntry(int number) { return QString::fromStdString(rotalux::loadString(number)); }

rotalux::ImageSize availableScreenSize(const QWidget* widget) {
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return {1366, 768};
    const QRect area = screen->availableGeometry();
    return {area.width(), area.height()};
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

rotalux::ImageSize dialogPreviewSize(rotalux::ImageSize picture, const QWidget* parent,
                                     const Vortiq::PreviewLimits& limits) {
    return Vortiq::previewSize(picture, availableScreenSize(parent), limits);
}

CThumbnailStrip* makeKeyFrameStrip(rotalux::ImageSize preview, std::vector<Vortiq::KeyFrame*> keyFrames,
                                   QWidget* dialog) {
    auto* strip = new CThumbnailStrip({preview.width / 8, preview.height / 8}, 8, dialog);
    strip->setKeyFrames(std::move(keyFrames));
    return strip;
}

KeyFrameStripRows addKeyFrameStrip(QBoxLayout& into, rotalux::ImageSize preview,
                                   std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* dialog) {
    CThumbnailStrip* strip = makeKeyFrameStrip(preview, std::move(keyFrames), dialog);
    into.addWidget(strip);
    const StripNavigation buttons = addStripNavigation(into, *strip, dialog);
    return {strip, buttons.previous, buttons.next};
}

COpenGLControl* makePreview(rotalux::ImageSize size, COpenGLControl::PaintRoutine paint, QWidget* dialog,
                            bool watchMouse) {
    auto* preview = new COpenGLControl(dialog);
    preview->setFixedSize(size.width, size.height);
    if (watchMouse) {
        preview->setMouseTracking(true);
        preview->installEventFilter(dialog);
    }
    preview->setPaintRoutine(std::move(paint));
    return preview;
}

OkCancel addOkCancel(QBoxLayout& row, QDialog& dialog) {
    row.addStretch(1);
    OkCancel buttons{new QPushButton(tr8("确定"), &dialog), new QPushButton(tr8("取消"), &dialog)};
    buttons.ok->setObjectName("ok");
    buttons.cancel->setObjectName("cancel");
    buttons.ok->setDefault(true);
    row.addWidget(buttons.ok);
    row.addWidget(buttons.cancel);
    QObject::connect(buttons.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }
