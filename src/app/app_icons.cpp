/*
 * Draws the toolbar and application icons in code. Each drawing function paints on a 16 by 16
 * coordinate grid; iconFrom runs it once per requested pixel size on a transparent pixmap scaled
 * to that size and collects the results in one QIcon. toolbarIcon maps each enum value to a
 * drawing, combining the branch drawing with a plus or cross badge for insert and delete.
 */
#include "app/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// Every icon is drawn on a 16 x 16 grid and scaled, so 16, 24, 32 and 48 pixel versions
// share one drawing.
using Drawing = std::function<void(QPainter&)>;

// Each size is painted afresh rather than resampled from one bitmap; at 32 pixels the scale is 2,
// so the point (3, 1.5) lands at (6, 3).
QIcon iconFrom(const Drawing& draw, std::initializer_list<int> sizes = {16, 24, 32, 48}) {
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        draw(painter);
        // Painting is finished before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const QColor kInk(40, 52, 70);
const QColor kPaper(250, 250, 246);
const QColor kAccent(34, 126, 214);
const QColor kAdd(46, 160, 67);
const QColor kRemove(210, 54, 48);

// Coordinates on .5 with a one-unit pen centre the stroke on a grid cell, so at 16 pixels each
// outline fills whole pixels instead of spreading across two.
void drawPage(QPainter& p) {
    QPainterPath page;
    page.moveTo(3, 1.5);
    page.lineTo(10, 1.5);
    page.lineTo(13, 4.5);
    page.lineTo(13, 14.5);
    page.lineTo(3, 14.5);
    page.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(10, 1.5), QPointF(10, 4.5), QPointF(13, 4.5)}));
    // A small turntable on the page: the product animation.
    p.setPen(QPen(kAccent, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 9.5, 6, 3));
    p.setBrush(kAccent);
    p.drawRect(QRectF(7, 6, 2, 4.5));
}

void drawDisk(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kAccent);
    QPainterPath body;
    body.moveTo(1.5, 1.5);
    body.lineTo(12.5, 1.5);
    body.lineTo(14.5, 3.5);
    body.lineTo(14.5, 14.5);
    body.lineTo(1.5, 14.5);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(kInk);
    p.drawRect(QRectF(9, 2.5, 2, 3));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 9, 9, 5.5));
}

// A trunk with a side branch, as in the sequence tree.
void drawBranch(QPainter& p) {
    p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 2), QPointF(4, 14));
    p.drawLine(QPointF(4, 7), QPointF(8, 7));
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1));
    p.drawEllipse(QPointF(4, 2.5), 1.8, 1.8);
    p.drawEllipse(QPointF(4, 13.5), 1.8, 1.8);
}

// Drawn after the branch, so the badge covers its right side; the circle spans x 7.5 to 15.5 and y
// 3 to 11.
void drawBadge(QPainter& p, const QColor& colour, bool plus) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(11.5, 7), 4, 4);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    if (plus) {
        p.drawLine(QPointF(9.5, 7), QPointF(13.5, 7));
        p.drawLine(QPointF(11.5, 5), QPointF(11.5, 9));
    } else {
        p.drawLine(QPointF(10, 5.5), QPointF(13, 8.5));
        p.drawLine(QPointF(13, 5.5), QPointF(10, 8.5));
    }
}

void drawCamera(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(120, 132, 150));
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
    p.drawRect(QRectF(5, 2.5, 5, 2));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(8, 9), 3.2, 3.2);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(8, 9), 1.6, 1.6);
    // Settings: a slider knob in the corner.
    p.setBrush(QColor(245, 180, 40));
    p.drawEllipse(QPointF(12.5, 12.5), 2.5, 2.5);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(12.5, 12.5), 0.9, 0.9);
}

void drawTurntable(QPainter& p) {
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(90, 98, 112));
    // The darker ellipse sits one unit below the lighter top, leaving a visible rim.
    p.drawEllipse(QRectF(1, 10, 14, 5));
    p.setBrush(QColor(190, 198, 210));
    p.drawEllipse(QRectF(1, 9, 14, 5));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(5, 2, 6, 9), 1.5, 1.5);
    p.setPen(QPen(QColor(245, 180, 40), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, so this is a 140 degree sweep starting at
    // 200 degrees, across the lower half of the ellipse.
    p.drawArc(QRectF(0.5, 0.5, 15, 8), 200 * 16, 140 * 16);
}

}  // namespace

QIcon toolbarIcon(ToolbarIcon which) {
    switch (which) {
        case ToolbarIcon::newAnimation:
            return iconFrom(drawPage);
        case ToolbarIcon::save:
            return iconFrom(drawDisk);
        case ToolbarIcon::insertBranch:
            return iconFrom([](QPainter& p) {
                drawBranch(p);
                drawBadge(p, kAdd, true);
            });
        case ToolbarIcon::deleteBranch:
            return iconFrom([](QPainter& p) {
                drawBranch(p);
                drawBadge(p, kRemove, false);
            });
        case ToolbarIcon::deviceSettings:
            return iconFrom(drawCamera);
    }
    // Reached only for a value outside the enum; callers then get an empty icon.
    return {};
}

// Uses a wider set of sizes than the toolbar icons, up to 128 pixels.
QIcon applicationIcon() { return iconFrom(drawTurntable, {16, 32, 48, 64, 128}); }
