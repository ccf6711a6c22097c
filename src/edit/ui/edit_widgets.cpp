#include "edit/ui/edit_widgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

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
