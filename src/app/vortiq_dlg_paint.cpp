// The main capture window's drawing: the preview in its three paint routines, the strip of
// key-frame thumbnails and the active zone of a branch. Drawing reads only the window's own
// copies and the key frames the engine has announced, so it never waits for the engine.

#include <algorithm>

#include "ui/opengl_control.h"
#include "app/vortiq_dlg.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "capture/system.h"

void CVortiqDlg::paintPreview(COpenGLControl& control) {
    control.beginFrame();
    // An imported animation has no source; its key frames are drawn all the same.
    if ((source_ || logic_.currentSequence() != nullptr) && !paintingSuspended_) {
        switch (logic_.paintRoutine()) {
            case rotalux::PaintRoutine::ready: paintReady(control); break;
            case rotalux::PaintRoutine::recording: paintRecording(control); break;
            case rotalux::PaintRoutine::branch: paintBranch(control); break;
            case rotalux::PaintRoutine::nothing: break;
        }
    }
    control.showFrame();
    // The source hands over its next frame only once this one is drawn.
    if (source_) source_->setViewerReady();
}

bool CVortiqDlg::drawKeyFrame(COpenGLControl& control, Vortiq::KeyFrame* keyFrame) {
    if (keyFrame == nullptr || (!keyFrame->pixelsLoaded && !keyFrame->loadPixels())) return false;
    control.setZoom(layout_.scale);
    control.drawImage(keyFrame->picture);
    return true;
}

void CVortiqDlg::paintReady(COpenGLControl& control) {
    if (logic_.currentSequence() == nullptr) return;
    control.setLineWidth(2);
    // Without a source there is no live picture: the selected key frame is always shown.
    if ((!source_ || logic_.showsSelectedKeyFrame(now())) &&
        drawKeyFrame(control, announcedKeyFrame(logic_.currentKeyFrame())))
        return;
    if (liveFrame_.empty()) return;
    control.setZoom(layout_.scale);
    control.drawImage(liveFrame_);
    control.drawCenterCross(0.0f, 1.0f, 0.0f);
}

void CVortiqDlg::paintRecording(COpenGLControl& control) {
    if (engine_->isTurning()) {
        drawKeyFrame(control, announcedKeyFrame(logic_.keyFrameCount() - 1));
    } else if (!liveFrame_.empty()) {
        control.setZoom(layout_.scale);
        control.drawImage(liveFrame_);
    }
}

void CVortiqDlg::paintBranch(COpenGLControl& control) {
    Vortiq::Sequence* sequence = logic_.currentSequence();
    Vortiq::KeyFrame* keyFrame = announcedKeyFrame(logic_.currentKeyFrame());
    if (keyFrame != nullptr && greyShownOf_ != keyFrame) {
        greyShown_ = {};
        greyShownOf_ = nullptr;
        if (const rotalux::ByteImage* grey = keyFrame->greyCopy()) {
            greyShown_.resize(grey->width, grey->height);
            for (int32_t y = 0; y < grey->height; ++y) {
                const uint8_t* in = grey->row(y);
                rotalux::Rgb8* out = greyShown_.row(y);
                for (int32_t x = 0; x < grey->width; ++x) out[x] = {in[x], in[x], in[x]};
            }
            greyShownOf_ = keyFrame;
        }
    }
    if (keyFrame != nullptr && greyShownOf_ == keyFrame) {
        control.setZoom(layout_.scale);
        control.drawImage(greyShown_);
    }
    if (sequence == nullptr || sequence->zone.empty()) return;
    const double maxX = layout_.previewWidth - 1;
    const double maxY = layout_.previewHeight - 1;
    const double left = std::clamp<double>(sequence->zone.left, 0, maxX);
    const double right = std::clamp<double>(sequence->zone.right, 0, maxX);
    const double top = std::clamp<double>(sequence->zone.top, 0, maxY);
    const double bottom = std::clamp<double>(sequence->zone.bottom, 0, maxY);
    const double outline[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    control.setColor(1.0f, 1.0f, 0.0f);
    control.setLineWidth(4);
    control.drawOutline(outline);
}

void CVortiqDlg::paintStrip(COpenGLControl& control) {
    control.beginFrame();
    const rotalux::KeyFrameStrip& strip = logic_.strip();
    const int32_t thumbWidth = layout_.thumbWidth;
    const int32_t thumbHeight = std::min(layout_.thumbHeight, control.drawHeight());
    if (paintingSuspended_ || logic_.currentSequence() == nullptr || logic_.keyFrameCount() == 0 ||
        thumbWidth <= 0 || thumbHeight <= 0) {
        control.showFrame();
        return;
    }
    // The visible thumbnails side by side in one picture, drawn with one transfer.
    const auto thumbnailAt = [&](int32_t index) -> const rotalux::RgbImage* {
        Vortiq::KeyFrame* keyFrame = announcedKeyFrame(index);
        return keyFrame == nullptr ? nullptr : keyFrame->thumbnail(layout_.thumbWidth, layout_.thumbHeight);
    };
    rotalux::composeStripPicture(strip, thumbHeight, thumbnailAt, rotalux::Rgb8{255, 255, 255}, std::nullopt,
                                 stripImage_);
    control.drawImage(stripImage_);

    if (auto frame = strip.selectionFrame(logic_.currentKeyFrame(), control.drawHeight())) {
        const double outline[4][2] = {{static_cast<double>(frame->left), static_cast<double>(frame->top)},
                                      {static_cast<double>(frame->right), static_cast<double>(frame->top)},
                                      {static_cast<double>(frame->right), static_cast<double>(frame->bottom)},
                                      {static_cast<double>(frame->left), static_cast<double>(frame->bottom)}};
        control.setColor(0.0f, 1.0f, 0.0f);
        control.setLineWidth(2);
        control.drawOutline(outline);
    }
    control.showFrame();
}
