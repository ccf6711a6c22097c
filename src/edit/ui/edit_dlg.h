#pragma once
// "调整图像": brightness, contrast, saturation and hue of each key frame, a slider and a
// number box for each. The preview follows from a preview-size copy; the full-size
// temporary picture is written off the window's thread, and OK waits for it.

#include <QDialog>

#include <memory>
#include <vector>

#include "core/frame_image.h"
#include "edit/adjust_session.h"
#include "ui/dialog_services.h"

class CNumEdit;
class COpenGLControl;
class CThumbnailStrip;
class QSlider;

class CEditDlg : public QDialog {
    Q_OBJECT
public:
    CEditDlg(std::vector<Vortiq::KeyFrame*> keyFrames, MessagePresenter* messages = nullptr, QWidget* parent = nullptr);
    ~CEditDlg() override;

    Vortiq::AdjustSession& session() { return session_; }
    QSlider* slider(Vortiq::AdjustQuantity quantity) const { return sliders_[int(quantity)]; }
    CNumEdit* box(Vortiq::AdjustQuantity quantity) const { return boxes_[int(quantity)]; }
    void selectKeyFrame(int index);

public slots:
    void accept() override;
    void resetValues();
    void adjustAll();

private:
    void boxChanged(Vortiq::AdjustQuantity quantity);
    void showValues();
    void refreshPreview();

    Vortiq::AdjustSession session_;
    DialogServices services_;  // the caller's message presenter, or real message boxes
    CThumbnailStrip* strip_;
    COpenGLControl* preview_;
    QSlider* sliders_[4] = {};
    CNumEdit* boxes_[4] = {};
    rotalux::RgbImage shown_;
};
