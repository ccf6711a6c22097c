/*
 * Runs the demo turntable source through a capture engine and draws each preview frame the engine
 * announces. The constructor wires the sink, source and engine together and resumes the engine.
 * customEvent takes the engine's queued messages, copies the source's displayed frame into
 * shownFrame_ and hands the buffer back with setViewerReady. paintPreview draws that copy fitted
 * to the control. The destructor quits the engine before the source loses its viewer.
 */
#include "app/demo_preview.h"

#include <QVBoxLayout>

#include <algorithm>

#include "app/opengl_control.h"
#include "app/qt_message_sink.h"
#include "capture/demo_turntable_source.h"
#include "capture/system.h"

CDemoPreview::CDemoPreview(QWidget* parent)
    : QWidget(parent),
      preview_(new COpenGLControl(this)),
      sink_(std::make_unique<QtMessageSink>(this)),
      source_(std::make_unique<Vortiq::DemoTurntableSource>()),
      engine_(std::make_unique<Vortiq::System>(sink_.get())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview_);
    preview_->setPaintRoutine([this](COpenGLControl& control) { paintPreview(control); });

    source_->setViewer(sink_.get());
    engine_->attachSource(source_.get());
    // The first setViewerReady lets the source deliver a frame; customEvent repeats it after each
    // preview message, so frames pass one at a time.
    source_->setViewerReady();
    engine_->resume();
}

// The engine is quit and destroyed here, before the members are released, so no engine thread
// still reads source_ or sink_ when they go.
CDemoPreview::~CDemoPreview() {
    engine_->quit();
    engine_.reset();
    source_->setViewer(nullptr);
}

void CDemoPreview::customEvent(QEvent* event) {
    if (event->type() != EngineMessageEvent::kType) return QWidget::customEvent(event);
    const auto& message = static_cast<const EngineMessageEvent&>(*event);
    if (message.message() != rotalux::WM_NEW_PREVIEW_FRAME) return;
    // The engine writes the other buffer meanwhile, and takes this one back once the viewer
    // is ready again; the preview keeps its own copy for repaints after that.
    const rotalux::RgbImage* frame = source_->displayedFrame();
    if (frame != nullptr && !frame->empty()) {
        shownFrame_.resize(frame->width, frame->height);
        rotalux::copy(*frame, shownFrame_);
        preview_->repaint();
        ++framesShown_;
        emit frameShown();
    }
    // This runs whether or not there was a frame to copy, so the source can hand over the next
    // one.
    source_->setViewerReady();
}

void CDemoPreview::paintPreview(COpenGLControl& control) {
    control.beginFrame();
    if (!shownFrame_.empty()) {
        // The whole frame, as large as fits.
        const double scale = std::min(static_cast<double>(control.drawWidth()) / shownFrame_.width,
                                      static_cast<double>(control.drawHeight()) / shownFrame_.height);
        control.setZoom(scale);
        control.drawImage(shownFrame_);
        control.drawCenterCross(0.0f, 1.0f, 0.0f);
    }
    control.showFrame();
}
