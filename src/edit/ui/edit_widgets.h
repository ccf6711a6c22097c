#pragma once
// Widgets shared by the editing dialogs: the number box, the coloured label and the swatch,
// and the set-up every dialog repeats: the key-frame strip with its navigation row, the
// preview control, OK and Cancel. The strip itself is ui/thumbnail_strip.h.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <vector>

#include "core/frame_image.h"
#include "edit/number_text.h"
#include "edit/preview_layout.h"
#include "ui/opengl_control.h"

class CThumbnailStrip;
class QBoxLayout;
class QDialog;
class QPushButton;

namespace Vortiq {
class KeyFrame;
}

// An edit box for numbers with a fixed count of decimals (0 in the editing dialogs). Every
// change by the user, typed, pasted or dropped, passes the same rules: characters the keys
// swallow refuse the change (white space is dropped), a stray point or too many decimals
// refuse it, and a number beyond the limits becomes the nearest limit.
class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CNumEdit(QWidget* parent = nullptr);
    void setDecimals(int decimals) { decimals_ = decimals; }
    int decimals() const { return decimals_; }
    void setLimits(Vortiq::NumberLimits limits) { limits_ = limits; }
    const Vortiq::NumberLimits& limits() const { return limits_; }
    double value() const;
    // Written with the box's decimals, clamped to its limits.
    void setValue(double value);

private:
    int decimals_ = 2;
    Vortiq::NumberLimits limits_;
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

// The preview size for pictures of the size on the screen the dialog opens on; the limits
// are those of the dialogs without a width limit unless given.
rotalux::ImageSize dialogPreviewSize(rotalux::ImageSize picture, const QWidget* parent,
                                     const Vortiq::PreviewLimits& limits = {0, 480, 0, 260});

// The strip of the key frames for a preview of the size (eight thumbnails of an eighth of
// the preview in view), without its navigation row.
CThumbnailStrip* makeKeyFrameStrip(rotalux::ImageSize preview, std::vector<Vortiq::KeyFrame*> keyFrames,
                                   QWidget* dialog);
// The strip added to `into` with its previous/next row beneath it.
struct KeyFrameStripRows {
    CThumbnailStrip* strip;
    QPushButton* previous;
    QPushButton* next;
};
KeyFrameStripRows addKeyFrameStrip(QBoxLayout& into, rotalux::ImageSize preview,
                                   std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* dialog);

// The preview control at the preview size, drawing with the routine. With watchMouse the
// dialog's event filter sees the pointer over it, moves without a button included.
COpenGLControl* makePreview(rotalux::ImageSize size, COpenGLControl::PaintRoutine paint, QWidget* dialog,
                            bool watchMouse);

// "确定" and "取消" at the right end of the row (named ok and cancel, OK the default button),
// wired to the dialog's accept() and reject().
struct OkCancel {
    QPushButton* ok;
    QPushButton* cancel;
};
OkCancel addOkCancel(QBoxLayout& row, QDialog& dialog);

// The wait cursor while the object lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
