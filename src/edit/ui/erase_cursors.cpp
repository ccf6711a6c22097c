#include "edit/ui/erase_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "edit/contour_editing.h"

namespace {

constexpr int kSize = 32;
// The pen and the eyedropper point down to the left; their tips sit at this pixel.
const QPoint kTip(4, 27);

QPixmap blank() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A tool lying along the diagonal from the tip up to the right, drawn in coordinates where
// the tool points along +x from the tip at the origin.
template <typename Draw>
QPixmap diagonalTool(Draw draw) {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kTip);
    painter.rotate(-45);
    draw(painter);
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(kTip, QSize(1, 1)), Qt::black);  // the tip itself, never blurred
    return pixmap;
}

QPixmap penPixmap() {
    return diagonalTool([](QPainter& painter) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(60, 60, 60));
        painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(7, -3), QPointF(7, 3)}));
        painter.setBrush(QColor(255, 230, 120));
        painter.drawRect(QRectF(7, -3, 18, 6));
        painter.setBrush(QColor(220, 80, 80));
        painter.drawRect(QRectF(25, -3, 4, 6));
    });
}

QPixmap eyedropperPixmap() {
    return diagonalTool([](QPainter& painter) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(200, 230, 255));
        painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(5, -1.5), QPointF(16, -1.5), QPointF(16, 1.5),
                                       QPointF(5, 1.5)}));
        painter.setBrush(Qt::black);
        painter.drawRect(QRectF(16, -3.5, 3, 7));
        painter.setBrush(QColor(70, 70, 70));
        painter.drawEllipse(QPointF(23, 0), 5, 4);
    });
}

QPixmap contourDragPixmap() {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(15.5, 15.5);
    QPainterPath shafts;
    QPainterPath heads;
    for (int quarter = 0; quarter < 4; ++quarter) {
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(90 * quarter);
        shafts.addPolygon(turn.map(QPolygonF({QPointF(0, 0), QPointF(9, 0)})));
        heads.addPolygon(turn.map(QPolygonF({QPointF(13, 0), QPointF(8, -4), QPointF(8, 4), QPointF(13, 0)})));
    }
    // White under black, so the arrows show on dark and light pictures alike.
    const QPen halo(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(shafts, halo);
    painter.strokePath(heads, halo);
    painter.strokePath(shafts, QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(heads, Qt::black);
    return pixmap;
}

}  // namespace

QPoint eraseCursorTip(EraseCursor kind, double zoom) {
    switch (kind) {
        case EraseCursor::pen: return {Vortiq::kPenTip.x, Vortiq::kPenTip.y};
        case EraseCursor::eyedropper: {
            // Previews are never enlarged, so the hot spot stays on the cursor's picture.
            const double z = std::clamp(zoom, 0.0, 1.0);
            return {int(std::lround(Vortiq::kEyedropperTip.x * z)), int(std::lround(Vortiq::kEyedropperTip.y * z))};
        }
        case EraseCursor::arrow:
        case EraseCursor::contourDrag: break;
    }
    return {0, 0};
}

QCursor eraseCursor(EraseCursor kind, double zoom) {
    switch (kind) {
        case EraseCursor::pen:
        case EraseCursor::eyedropper: {
            const QPoint hotSpot = kTip - eraseCursorTip(kind, zoom);
            return QCursor(kind == EraseCursor::pen ? penPixmap() : eyedropperPixmap(), hotSpot.x(), hotSpot.y());
        }
        case EraseCursor::contourDrag: return QCursor(contourDragPixmap(), 15, 15);
        case EraseCursor::arrow: break;
    }
    return QCursor(Qt::ArrowCursor);
}
