#pragma once
// The preview control every window draws pictures in: a GL widget with a few drawing steps
// that callers combine. Coordinates are widget pixels with y pointing down; pixel centres
// sit on integer coordinates.
//
// Drawing happens in the paint routine (setPaintRoutine), which the widget calls with its
// context current whenever it repaints (update() or repaint(), a resize, grabFramebuffer());
// the drawing steps may be called only from there. A paint routine draws in this order:
// beginFrame, setZoom, optionally setColor and setLineWidth, drawImage / drawImageWithAlpha
// (later images blend over earlier ones), lines and outlines, showFrame.

#include <QOpenGLWidget>

class QOpenGLFunctions_2_0;

#include <cstdint>
#include <functional>
#include <vector>

#include "core/frame_image.h"

class COpenGLControl : public QOpenGLWidget {
    Q_OBJECT
public:
    using PaintRoutine = std::function<void(COpenGLControl&)>;

    explicit COpenGLControl(QWidget* parent = nullptr);
    ~COpenGLControl() override;

    // Called on every repaint; an empty routine leaves the control white.
    void setPaintRoutine(PaintRoutine routine);

    // Clears to white and sets up pixel coordinates over the whole control, zoom 1, the
    // raster position at the top left corner, smoothing and alpha blending on.
    void beginFrame();
    // Images are drawn top row first at scale s (in widget pixels).
    void setZoom(double s);
    // Draws the image at the top left corner at the current zoom; an empty image (or one of
    // height 0) draws nothing. Rows are read with the image's stride.
    void drawImage(const rotalux::RgbImage& image);
    // alpha 255 draws as drawImage; any other value blends the image over what is drawn
    // with that constant opacity (0 transparent).
    void drawImageWithAlpha(const rotalux::RgbImage& image, uint8_t alpha);
    // Colour (components 0..1) and width (pixels) of the following lines.
    void setColor(float red, float green, float blue);
    void setLineWidth(float width);
    void drawLine(double x1, double y1, double x2, double y2);
    // A closed loop through the four points (x, y pairs).
    void drawOutline(const double (&points)[4][2]);
    // Width 1 lines in the colour across the middle of the control, at the integer halves
    // of its size; leaves that colour and width current.
    void drawCenterCross(float red, float green, float blue);
    // Ends the frame; the widget puts it on screen when the paint routine returns. (Named
    // apart from QWidget::show, which makes the control visible.)
    void showFrame();

    // The size that drawing covers, in widget pixels; a height of 0 counts as 1.
    int drawWidth() const;
    int drawHeight() const;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void drawPixels(int32_t width, int32_t height, int32_t rowLength, unsigned format, const void* pixels);

    PaintRoutine paintRoutine_;
    // Null when the context offers no fixed-function drawing; every step then does nothing.
    QOpenGLFunctions_2_0* gl_ = nullptr;
    double zoom_ = 1;
    // Reused between alpha draws: previews redraw many times a second at the same size.
    std::vector<uint8_t> rgbaBuffer_;
};
