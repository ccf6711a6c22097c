#include "ui/dialog_widgets.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

void styleMessageArea(QLabel& label, const QColor& colour) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    label.setFont(font);
    label.setWordWrap(true);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
    label.setMinimumHeight(40);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QString blueTip(const QString& text) {
    return QStringLiteral("<span style=\"color:#0000ff\">%1</span>").arg(text.toHtmlEscaped());
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = QApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
