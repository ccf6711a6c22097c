/*
 * Implements the preview control over the OpenGL 2.0 fixed-function API. The widget asks for a
 * compatibility context, initializeGL looks up the 2.0 function table, and paintGL hands each
 * repaint to the paint routine or else clears to white. beginFrame sets a pixel projection with y
 * downward and puts the raster position at the top left, and the negative vertical zoom makes
 * glDrawPixels images hang down from there. The public drawing steps test gl_ first, so a context
 * without the old pipeline draws nothing.
 */
#include "ui/opengl_control.h"

#include <QOpenGLFunctions_2_0>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QtDebug>

#include <algorithm>
#include <cstddef>

namespace {

// Pixel transfers (glDrawPixels, glPixelZoom) need the fixed-function pipeline.
QSurfaceFormat compatibilityFormat() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    // Matches the QOpenGLFunctions_2_0 table looked up in initializeGL.
    format.setVersion(2, 0);
    format.setDepthBufferSize(16);
    return format;
}

}  // namespace

COpenGLControl::COpenGLControl(QWidget* parent) : QOpenGLWidget(parent) {
    // Set in the constructor because QOpenGLWidget uses the format when it creates its context.
    setFormat(compatibilityFormat());
    setObjectName(QStringLiteral("OpenGL"));
}

COpenGLControl::~COpenGLControl() = default;

void COpenGLControl::setPaintRoutine(PaintRoutine routine) {
    paintRoutine_ = std::move(routine);
    // Schedules a repaint so the new routine draws without waiting for another trigger.
    update();
}

void COpenGLControl::initializeGL() {
    gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_0>(context());
    // Either the lookup or its initialisation can fail; both leave gl_ null, which each public
    // step tests.
    if (gl_ == nullptr || !gl_->initializeOpenGLFunctions()) {
        qWarning("COpenGLControl: the OpenGL context has no fixed-function pipeline; previews stay empty");
        gl_ = nullptr;
        return;
    }
    // State set here lasts for the context; beginFrame resets the rest on every frame.
    gl_->glShadeModel(GL_SMOOTH);
    gl_->glClearDepth(1.0);
    gl_->glDepthFunc(GL_LEQUAL);
    gl_->glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void COpenGLControl::paintGL() {
    if (paintRoutine_) {
        paintRoutine_(*this);
        return;
    }
    beginFrame();
    showFrame();
}

// Keeps glOrtho's left and right (and bottom and top) apart, which it needs, when the widget has
// no size.
int COpenGLControl::drawWidth() const { return std::max(1, width()); }
int COpenGLControl::drawHeight() const { return std::max(1, height()); }

void COpenGLControl::beginFrame() {
    if (gl_ == nullptr) return;
    const double ratio = devicePixelRatioF();
    const int width = drawWidth();
    const int height = drawHeight();
    // The viewport is in device pixels, rounded to the nearest: height 101 at ratio 1.5 gives
    // 151.5 + 0.5 → 152.
    const int deviceHeight = static_cast<int>(height * ratio + 0.5);
    gl_->glViewport(0, 0, static_cast<int>(width * ratio + 0.5), deviceHeight);
    gl_->glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_->glMatrixMode(GL_PROJECTION);
    gl_->glLoadIdentity();
    // The half-pixel shifts put pixel centres on integer coordinates, and passing height − 0.5 as
    // bottom and −0.5 as top makes y grow downward.
    gl_->glOrtho(-0.5, width - 0.5, height - 0.5, -0.5, -1.0, 1.0);
    gl_->glMatrixMode(GL_MODELVIEW);
    gl_->glLoadIdentity();
    // The top left corner of the control, set in window coordinates: as an object position
    // it would lie exactly on the clipping edge and could be rejected by rounding.
    gl_->glWindowPos2i(0, deviceHeight);
    setZoom(1.0);
    // Without depth testing, later images and lines simply cover earlier ones in drawing order.
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glEnable(GL_POINT_SMOOTH);
    gl_->glEnable(GL_LINE_SMOOTH);
    gl_->glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    gl_->glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    gl_->glEnable(GL_BLEND);
    // Colours blend by source alpha; the stored alpha stays opaque, so the control never
    // shows through to the window behind it where a translucent picture was drawn.
    gl_->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    gl_->glColor3f(0.0f, 0.0f, 0.0f);
    gl_->glLineWidth(1.0f);
}

void COpenGLControl::setZoom(double s) {
    if (gl_ == nullptr) return;
    const auto deviceZoom = static_cast<float>(s * devicePixelRatioF());
    // glPixelZoom counts framebuffer pixels, hence the device ratio. The negative y makes rows
    // fill downward from the raster position, putting the image's first row on top. Example: s 0.5
    // at ratio 2 draws each image pixel as one device pixel.
    gl_->glPixelZoom(deviceZoom, -deviceZoom);
}

void COpenGLControl::drawPixels(int32_t width, int32_t height, int32_t rowLength, unsigned format,
                                const void* pixels) {
    // Alignment 1 because packed 3-byte RGB rows need not start on 4-byte boundaries.
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The row length lets rows be read with the image's stride; 0 means rows lie width apart, as
    // in the packed RGBA buffer.
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    gl_->glDrawPixels(width, height, format, GL_UNSIGNED_BYTE, pixels);
    // Reset so that later transfers in this context read packed rows again.
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void COpenGLControl::drawImage(const rotalux::RgbImage& image) {
    if (gl_ == nullptr || image.empty() || image.width <= 0 || image.height <= 0) return;
    drawPixels(image.width, image.height, image.stride, GL_RGB, image.pixels);
}

void COpenGLControl::drawImageWithAlpha(const rotalux::RgbImage& image, uint8_t alpha) {
    // Full opacity skips the RGBA copy and takes the RGB path.
    if (alpha == 255) {
        drawImage(image);
        return;
    }
    if (gl_ == nullptr || image.empty() || image.width <= 0 || image.height <= 0) return;
    const size_t width = static_cast<size_t>(image.width);
    // Four bytes per pixel, with no row padding; resizing to the same size keeps the buffer's
    // memory.
    rgbaBuffer_.resize(width * static_cast<size_t>(image.height) * 4);
    uint8_t* out = rgbaBuffer_.data();
    for (int32_t y = 0; y < image.height; ++y) {
        const rotalux::Rgb8* in = image.row(y);
        for (size_t x = 0; x < width; ++x) {
            *out++ = in[x].red;
            *out++ = in[x].green;
            *out++ = in[x].blue;
            *out++ = alpha;
        }
    }
    drawPixels(image.width, image.height, 0, GL_RGBA, rgbaBuffer_.data());
}

void COpenGLControl::setColor(float red, float green, float blue) {
    if (gl_ != nullptr) gl_->glColor3f(red, green, blue);
}

void COpenGLControl::setLineWidth(float width) {
    if (gl_ != nullptr) gl_->glLineWidth(width);
}

void COpenGLControl::drawLine(double x1, double y1, double x2, double y2) {
    if (gl_ == nullptr) return;
    gl_->glBegin(GL_LINES);
    gl_->glVertex2d(x1, y1);
    gl_->glVertex2d(x2, y2);
    gl_->glEnd();
}

void COpenGLControl::drawOutline(const double (&points)[4][2]) {
    if (gl_ == nullptr) return;
    gl_->glBegin(GL_LINE_LOOP);
    for (const auto& point : points) gl_->glVertex2d(point[0], point[1]);
    gl_->glEnd();
}

void COpenGLControl::drawCenterCross(float red, float green, float blue) {
    setLineWidth(1.0f);
    setColor(red, green, blue);
    const int width = drawWidth();
    const int height = drawHeight();
    // Integer halves: width 101 puts the vertical line at x = 50. The ends stop at width − 1 and
    // height − 1, the last pixel centres.
    drawLine(0, height / 2, width - 1, height / 2);
    drawLine(width / 2, 0, width / 2, height - 1);
}

void COpenGLControl::showFrame() {
    // glFlush only submits the commands; the widget shows the frame after paintGL returns.
    if (gl_ != nullptr) gl_->glFlush();
}
