#pragma once
// The row of key-frame thumbnails that the dialogs showing key frames share, and the row of
// previous/next buttons with its scroll bar beneath it.

#include <QWidget>

#include <vector>

#include "core/frame_image.h"
#include "ui/key_frame_strip.h"

class QBoxLayout;
class QPushButton;
class QScrollBar;

namespace Vortiq {
class KeyFrame;
}

// A row of key-frame thumbnails on black, the selected one framed in green; clicking one
// reports it. The scroll bar (range 0..100) moves the row when it is longer than the strip.
// The row's scrolling and the frame are those of the main window's strip.
class CThumbnailStrip : public QWidget {
    Q_OBJECT
public:
    CThumbnailStrip(rotalux::ImageSize thumbnail, int visible, QWidget* parent = nullptr);

    void setKeyFrames(std::vector<Vortiq::KeyFrame*> keyFrames);
    void setSelected(int index);
    int selected() const { return selected_; }
    QScrollBar* scrollBar() const { return scrollBar_; }
    // Moves the row so that the selected thumbnail is visible.
    void scrollToSelection();
    const rotalux::KeyFrameStrip& geometry() const { return geometry_; }

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    rotalux::ImageSize thumbnail_;
    std::vector<Vortiq::KeyFrame*> keyFrames_;
    rotalux::KeyFrameStrip geometry_;
    int selected_ = -1;
    QScrollBar* scrollBar_;
    rotalux::RgbImage picture_;
};

// The previous and next buttons (tooltips "前一张" and "后一张") with the strip's scroll bar,
// in one row added to `into`.
struct StripNavigation {
    QPushButton* previous;
    QPushButton* next;
};
StripNavigation addStripNavigation(QBoxLayout& into, CThumbnailStrip& strip, QWidget* parent);
