#pragma once
// The eraser's cursors, drawn here: the pen of manual drawing, the eyedropper that picks the
// background colour and the four-way arrow of a contour point being dragged. The pen's and
// the eyedropper's drawn tips lie exactly where the drawing and the colour pick take their
// point, away from the pointer position (the cursor's hot spot).

#include <QCursor>
#include <QPoint>

enum class EraseCursor { arrow, pen, eyedropper, contourDrag };

// The eyedropper depends on the preview zoom (preview / picture pixels): its tip lies a fixed
// number of picture pixels from the pointer.
QCursor eraseCursor(EraseCursor kind, double zoom);
// The drawn tip relative to the hot spot, in screen pixels; (0, 0) for the arrow and the
// contour drag, whose point is the pointer itself.
QPoint eraseCursorTip(EraseCursor kind, double zoom);
