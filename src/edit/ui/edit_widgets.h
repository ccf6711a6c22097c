#pragma once
// Widgets shared by the editing dialogs: the thumbnail strip with its scroll bar, the number
// box, the coloured label and the swatch, and a helper that shows a picture in the preview
// control.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

class QBoxLayout;
class QPushButton;

#include <functional>
#include <vector>

#include "core/frame_image.h"

class QScrollBar;

namespace Vortiq {
class KeyFrame;
}

// A row of key-frame thumbnails (at most 9 drawn), the selected one framed in green;
// clicking one selects it. The scroll bar (range 0..100) moves the row when it is longer
// than the strip.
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

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int overflow() const;
    int offset() const;

    rotalux::ImageSize thumbnail_;
    int visible_;
    std::vector<Vortiq::KeyFrame*> keyFrames_;
    int selected_ = -1;
    QScrollBar* scrollBar_;
};

// An edit box for numbers with a fixed count of decimals (0 in the editing dialogs): other
// keys are swallowed and a text with a stray point or too many decimals is undone.
class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CNumEdit(QWidget* parent = nullptr);
    void setDecimals(int decimals) { decimals_ = decimals; }
    double value() const;
    void setValue(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int decimals_ = 2;
};

// A label with its own text colour and point size.
class CTextStatic : public QLabel {
    Q_OBJECT
public:
    explicit CTextStatic(const QString& text, QWidget* parent = nullptr);
    void setFontHeight(int pixels);
    void setTextColor(const QColor& colour);
    // A plain swatch of the colour (no text).
    void setSwatch(const QColor& colour);
};

// The screen size the dialogs lay themselves out for.
rotalux::ImageSize availableScreenSize(const QWidget* widget);

QString tr8(const char* utf8);
QString stringEntry(int number);

// The previous and next buttons with the strip's scroll bar, in one row added to `into`.
struct StripNavigation {
    QPushButton* previous;
    QPushButton* next;
};
StripNavigation addStripNavigation(QBoxLayout& into, CThumbnailStrip& strip, QWidget* parent);
