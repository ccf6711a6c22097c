#pragma once
// A stand-in for the main capture window: the demo turntable running through the capture
// engine, its live frames drawn in a preview control. It shows that frames travel from the
// engine thread to the screen; the main capture window takes its place in the frame.

#include <QWidget>

#include <cstdint>
#include <memory>

#include "core/frame_image.h"

class COpenGLControl;
class QtMessageSink;

namespace Vortiq {
class DemoTurntableSource;
class System;
}  // namespace Vortiq

class CDemoPreview : public QWidget {
    Q_OBJECT
public:
    explicit CDemoPreview(QWidget* parent = nullptr);
    // Stops the engine before the source it reads from goes away.
    ~CDemoPreview() override;

    // Frames drawn so far (each WM_NEW_PREVIEW_FRAME that had a frame to show).
    int64_t framesShown() const { return framesShown_; }
    COpenGLControl* previewControl() const { return preview_; }

signals:
    void frameShown();

protected:
    void customEvent(QEvent* event) override;

private:
    void paintPreview(COpenGLControl& control);

    COpenGLControl* preview_ = nullptr;
    std::unique_ptr<QtMessageSink> sink_;
    std::unique_ptr<Vortiq::DemoTurntableSource> source_;
    std::unique_ptr<Vortiq::System> engine_;
    rotalux::RgbImage shownFrame_;
    int64_t framesShown_ = 0;
};
