/*
 * Implements the dialog helpers: the message label's look, HTML-escaped blue tooltips, and the
 * screen-fitting arithmetic. usableScreenSize supplies the screen size that previewFittingScreen
 * and keepOnScreen take. Both of those subtract a frame allowance for the title bar and borders,
 * so that the whole window fits, not just its client area.
 */
#include "ui/dialog_widgets.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <algorithm>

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
    // The text is escaped before wrapping, so a '<' or '&' in it shows literally instead of being
    // read as markup.
    return QStringLiteral("<span style=\"color:#0000ff\">%1</span>").arg(text.toHtmlEscaped());
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = QApplication::primaryScreen();
    // Without a primary screen the window stays where it is.
    if (screen == nullptr) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

namespace {

// Room for the window manager's title bar and borders around a dialog.
QSize frameAllowance(const QWidget& dialog) {
    return {16, dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 16};
}

}  // namespace

QSize usableScreenSize(int32_t width, int32_t height) {
    QSize screen(width, height);
    const QScreen* primary = QApplication::primaryScreen();
    // Each side is replaced separately: width 0 with height 600 gives the available width by 600.
    const QSize available = primary != nullptr ? primary->availableGeometry().size() : QSize(1366, 768);
    if (screen.width() <= 0) screen.setWidth(available.width());
    if (screen.height() <= 0) screen.setHeight(available.height());
    return screen;
}

QSize previewFittingScreen(const QWidget& dialog, const QWidget& preview, QSize wanted, QSize screen) {
    if (wanted.isEmpty()) return wanted;
    // What the dialog needs besides the preview: its size hint minus the preview's current size.
    const QSize others = dialog.sizeHint() - preview.size();
    const QSize room = screen - others - frameAllowance(dialog);
    // When the rest of the dialog already fills the screen, scaling cannot help, so wanted comes
    // back unchanged.
    if (room.width() <= 0 || room.height() <= 0) return wanted;
    // The cap of 1.0 keeps the preview from being enlarged. Example: wanted 1280×720 with room
    // 800×600 gives min(1, 0.625, 0.833) = 0.625, so the preview is 800×450.
    const double scale = std::min({1.0, static_cast<double>(room.width()) / wanted.width(),
                                   static_cast<double>(room.height()) / wanted.height()});
    // Truncation could reach 0 for a very thin frame, so each side is kept at least 1.
    return {std::max(1, static_cast<int>(wanted.width() * scale)), std::max(1, static_cast<int>(wanted.height() * scale))};
}

void keepOnScreen(QWidget& dialog, QSize screen) {
    const QSize room = screen - frameAllowance(dialog);
    // The minimum size hint wins over the screen: a dialog that cannot shrink far enough stays
    // larger than the room.
    const QSize size = dialog.size().boundedTo(room).expandedTo(dialog.minimumSizeHint());
    if (size != dialog.size()) dialog.resize(size);
    centreOnScreen(dialog);
}
