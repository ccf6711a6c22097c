#pragma once
// "檫除背景": the object's outline found automatically from the background colour and the
// threshold, drawn by hand or corrected by dragging its points; outside it the picture
// becomes the fill colour with a soft band at the edge.

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

#include "edit/contour_editing.h"
#include "edit/erase_session.h"
#include "edit/ui/erase_cursors.h"
#include "ui/dialog_services.h"

class COpenGLControl;
class CTextStatic;
class CThumbnailStrip;
class QButtonGroup;
class QRadioButton;
class QSlider;

namespace rotalux {
class Settings;
}

class CEraseBackgroundDlg : public QDialog {
    Q_OBJECT
public:
    enum Tool { adjustContour = 1, manualMatting = 2, pickBackground = 3 };
    // Chooses a colour (the colour dialog); empty when the user cancels.
    using ColourChooser = std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)>;

    CEraseBackgroundDlg(std::vector<Vortiq::KeyFrame*> keyFrames, rotalux::Settings& settings,
                        MessagePresenter* messages = nullptr, QWidget* parent = nullptr);
    ~CEraseBackgroundDlg() override;

    Vortiq::EraseSession& session() { return session_; }
    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    void setColourChooser(ColourChooser chooser) { chooseColour_ = std::move(chooser); }
    void selectKeyFrame(int index);
    COpenGLControl* previewControl() const { return preview_; }
    double zoom() const { return zoom_; }
    // The cursor over the preview: the pen, the eyedropper, or while adjusting the contour
    // the drag arrows over a point that can be grabbed and the arrow elsewhere.
    EraseCursor cursorKind() const { return cursorKind_; }

public slots:
    void accept() override;
    void autoMatting();
    void autoMattingAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintPreview(COpenGLControl& control);
    void showColours();
    void erase();
    void fillChanged(Vortiq::FillChoice choice);
    void pointerMoved(QPointF point);
    void buttonDown(QPointF point);
    void buttonUp(QPointF point);
    void showCursor(EraseCursor kind);

    Vortiq::EraseSession session_;
    rotalux::Settings& settings_;
    DialogServices services_;  // the caller's message presenter, or real message boxes
    ColourChooser chooseColour_;
    CThumbnailStrip* strip_;
    COpenGLControl* preview_;
    CTextStatic* backgroundSwatch_;
    CTextStatic* fillSwatch_;
    QSlider* threshold_;
    QButtonGroup* tools_;
    QRadioButton* fills_[3] = {};
    Tool tool_ = pickBackground;
    EraseCursor cursorKind_ = EraseCursor::arrow;
    double zoom_ = 1;
    bool pressed_ = false;
    std::optional<Vortiq::ManualStroke> stroke_;
    std::optional<size_t> grabbed_;
    Vortiq::Contour snapshot_;
};
