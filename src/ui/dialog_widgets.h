#pragma once
// Small helpers shared by the frame source dialogs: control names by template id, the
// message area's look, blue tooltips and centring.

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

inline QString controlName(int id) { return QStringLiteral("control%1").arg(id); }

// Names the control after its template id so that tests and tools can find it.
template <typename Widget>
Widget* named(Widget* widget, int id) {
    widget->setObjectName(controlName(id));
    return widget;
}

// Font "宋体" (whatever CJK font fontconfig puts in its place) at 14 pixels, in the colour.
void styleMessageArea(QLabel& label, const QColor& colour);
// A tooltip text shown in blue.
QString blueTip(const QString& text);
// Centres the window on the primary screen's available area.
void centreOnScreen(QWidget& window);

// The usable screen area a dialog must fit: the given size where set (tests, tools), else
// the primary screen's available geometry.
QSize usableScreenSize(int32_t width, int32_t height);
// The largest preview of a frame (aspect kept, never enlarged beyond `wanted`) with which
// the dialog, measured without its preview, still fits the screen with its title bar.
QSize previewFittingScreen(const QWidget& dialog, const QWidget& preview, QSize wanted, QSize screen);
// Shrinks the dialog to the screen when its contents allow, and centres it.
void keepOnScreen(QWidget& dialog, QSize screen);
