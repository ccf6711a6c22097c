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
