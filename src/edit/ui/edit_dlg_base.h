#pragma once
// The common frame of the crop, rotate/flip and start position dialogs: the thumbnail
// strip, previous/next (wrapping), the preview of the selected key frame with the dialog's
// operation, and OK, which writes and applies the results through the session.

#include <QDialog>

#include <memory>
#include <vector>

#include "core/frame_image.h"
#include "edit/geometry_session.h"
#include "ui/dialog_services.h"

class COpenGLControl;
class CThumbnailStrip;
class QBoxLayout;
class QHBoxLayout;
class QPushButton;

class CEditDlgBase : public QDialog {
    Q_OBJECT
public:
    // messages null: real message boxes.
    CEditDlgBase(std::unique_ptr<Vortiq::EditSession> session, const QString& title, MessagePresenter* messages,
                 QWidget* parent = nullptr);
    ~CEditDlgBase() override;

    Vortiq::EditSession& session() const { return *session_; }
    int selectedIndex() const { return session_->selected(); }
    COpenGLControl* previewControl() const { return preview_; }
    double zoom() const { return zoom_; }

    void selectKeyFrame(int index);
    void selectPrevious();
    void selectNext();
    // Rebuilds the preview picture and repaints.
    void refreshPreview();

public slots:
    void accept() override;

protected:
    // Called once the derived dialog has added its controls (the base lays itself out).
    void finishLayout();
    // The row between the strip and the preview, for the derived dialog's controls.
    QHBoxLayout* controlRow() const { return controlRow_; }
    QHBoxLayout* bottomRow() const { return bottomRow_; }
    MessagePresenter& messages() const { return services_.messages(); }
    // Preview coordinates of the pointer, and whether the left button is held.
    QPointF currentPoint() const { return current_; }
    bool dragging() const { return dragging_; }

    virtual void drawOverlay(COpenGLControl&) {}
    virtual void onPreviewMouseMove() {}
    virtual void onPreviewButtonUp() {}
    // After the session applied: what else OK does (the start position reorders).
    virtual void afterApply() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintPreview(COpenGLControl& control);

    std::unique_ptr<Vortiq::EditSession> session_;
    DialogServices services_;  // the caller's message presenter, or real message boxes
    CThumbnailStrip* strip_ = nullptr;
    COpenGLControl* preview_ = nullptr;
    QHBoxLayout* controlRow_ = nullptr;
    QHBoxLayout* bottomRow_ = nullptr;
    rotalux::ImageSize previewSize_;
    rotalux::RgbImage shown_;
    double zoom_ = 1;
    QPointF current_;
    bool dragging_ = false;
};

// "裁剪": one rectangle for every key frame, typed or dragged by its edges.
class CCropDlg : public CEditDlgBase {
    Q_OBJECT
public:
    CCropDlg(std::vector<Vortiq::KeyFrame*> keyFrames, MessagePresenter* messages = nullptr, QWidget* parent = nullptr);
    Vortiq::CropSession& cropSession() const { return static_cast<Vortiq::CropSession&>(session()); }
    // The result geometry the caller reads after OK.
    Vortiq::CropRect rect() const { return cropSession().rect(); }
    void setBoxes(int x, int y, int width, int height);

public slots:
    void accept() override;

protected:
    void drawOverlay(COpenGLControl& control) override;
    void onPreviewMouseMove() override;

private:
    void boxesTyped();
    void showRect();

    class CNumEdit* boxes_[4] = {};
    Vortiq::CropEdge grabbed_ = Vortiq::CropEdge::none;
};

// "旋转/翻转": any sequence of turns and mirrors, applied to every key frame on OK.
class CRotateDlg : public CEditDlgBase {
    Q_OBJECT
public:
    CRotateDlg(std::vector<Vortiq::KeyFrame*> keyFrames, MessagePresenter* messages = nullptr, QWidget* parent = nullptr);
    Vortiq::RotateSession& rotateSession() const { return static_cast<Vortiq::RotateSession&>(session()); }
    rotalux::ImageSize currentSize() const { return rotateSession().currentSize(); }
    void turn(Vortiq::Turn turn);
};

// "选择动画开始位置": OK puts the selected root key frame first.
class CChooseStartPosDlg : public CEditDlgBase {
    Q_OBJECT
public:
    CChooseStartPosDlg(std::vector<Vortiq::KeyFrame*>& rootKeyFrames, MessagePresenter* messages = nullptr,
                       QWidget* parent = nullptr);

protected:
    void afterApply() override;

private:
    std::vector<Vortiq::KeyFrame*>& rootKeyFrames_;
};
