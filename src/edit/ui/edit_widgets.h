#pragma once
// Widgets shared by the editing dialogs: the number box, the coloured label and the swatch.
// The thumbnail strip they share with other dialogs is ui/thumbnail_strip.h.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "core/frame_image.h"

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
