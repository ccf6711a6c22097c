/*
 * Implements the shared widgets and dialog set-up helpers. The number box sends every user edit
 * through NumberValidator, which asks numberTextEdited for the text to keep and then refuses the
 * edit, accepts it, or rewrites the text and the cursor. The layout helpers size the preview from
 * the available screen, size the thumbnails from the preview, and wire OK and Cancel to the
 * dialog's accept and reject.
 */
#include "edit/ui/edit_widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QValidator>

#include <algorithm>
#include <optional>

#include "core/string_table.h"
#include "edit/number_text.h"
#include "ui/thumbnail_strip.h"

QString tr8(const char* utf8) { return QString::fromUtf8(utf8); }

QString stringEntry(int number) { return QString::fromStdString(rotalux::loadString(number)); }

rotalux::ImageSize availableScreenSize(const QWidget* widget) {
    // Falls back to the primary screen when there is no widget or it has no screen, and to
    // 1366x768 when no screen is known at all.
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return {1366, 768};
    const QRect area = screen->availableGeometry();
    return {area.width(), area.height()};
}

namespace {

// The box's rules applied to every change of its text by the user; QLineEdit takes the
// text back as corrected here, or refuses the change on Invalid.
class NumberValidator final : public QValidator {
public:
    explicit NumberValidator(CNumEdit& box) : QValidator(&box), box_(box) {}

    // When the kept text is only the input without its white space, the cursor keeps its place
    // among the remaining characters: if " 1 2" with the cursor at 4 is kept as "12", the cursor
    // goes to 2. Any other correction, such as a value clamped to a limit, puts the cursor at the
    // end.
    State validate(QString& input, int& position) const override {
        const std::optional<std::string> kept =
            Vortiq::numberTextEdited(input.toStdString(), box_.decimals(), box_.limits());
        // Invalid makes QLineEdit keep its previous text.
        if (!kept) return Invalid;
        const QString text = QString::fromStdString(*kept);
        if (text == input) return Acceptable;
        QString stripped = input;
        stripped.remove(QRegularExpression(QStringLiteral("\\s")));
        if (text == stripped) {
            QString before = input.left(position);
            position = int(before.remove(QRegularExpression(QStringLiteral("\\s"))).size());
        } else {
            position = int(text.size());
        }
        input = text;
        return Acceptable;
    }

private:
    CNumEdit& box_;
};

}  // namespace

// The validator's parent is the box, so Qt deletes it with the box.
CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent) { setValidator(new NumberValidator(*this)); }

// The value is parsed from the text on every call; nothing is cached.
double CNumEdit::value() const { return Vortiq::numberTextValue(text().toStdString()); }

void CNumEdit::setValue(double value) {
    // The value is clamped before formatting, so with limits {-999, 999} setValue(1200) writes the
    // text for 999.
    setText(QString::fromStdString(
        Vortiq::numberText(std::clamp(value, limits_.minimum, limits_.maximum), decimals_)));
}

CTextStatic::CTextStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void CTextStatic::setFontHeight(int pixels) {
    QFont f = font();
    f.setPixelSize(pixels);
    // Bold is switched off explicitly, so a bold font inherited from the parent does not carry
    // over.
    f.setBold(false);
    setFont(f);
}

void CTextStatic::setTextColor(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void CTextStatic::setSwatch(const QColor& colour) {
    // Without the fill, the Window colour set below would not be painted behind the label.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setFrameStyle(QFrame::Box | QFrame::Plain);
}

rotalux::ImageSize dialogPreviewSize(rotalux::ImageSize picture, const QWidget* parent,
                                     const Vortiq::PreviewLimits& limits) {
    return Vortiq::previewSize(picture, availableScreenSize(parent), limits);
}

CThumbnailStrip* makeKeyFrameStrip(rotalux::ImageSize preview, std::vector<Vortiq::KeyFrame*> keyFrames,
                                   QWidget* dialog) {
    // Thumbnails are an eighth of the preview in each direction, truncated: a 640x480 preview
    // gives 80x60 thumbnails.
    auto* strip = new CThumbnailStrip({preview.width / 8, preview.height / 8}, 8, dialog);
    strip->setKeyFrames(std::move(keyFrames));
    return strip;
}

KeyFrameStripRows addKeyFrameStrip(QBoxLayout& into, rotalux::ImageSize preview,
                                   std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* dialog) {
    CThumbnailStrip* strip = makeKeyFrameStrip(preview, std::move(keyFrames), dialog);
    into.addWidget(strip);
    const StripNavigation buttons = addStripNavigation(into, *strip, dialog);
    return {strip, buttons.previous, buttons.next};
}

COpenGLControl* makePreview(rotalux::ImageSize size, COpenGLControl::PaintRoutine paint, QWidget* dialog,
                            bool watchMouse) {
    auto* preview = new COpenGLControl(dialog);
    preview->setFixedSize(size.width, size.height);
    if (watchMouse) {
        preview->setMouseTracking(true);
        // Mouse tracking delivers moves without a button held, and the dialog's eventFilter
        // receives them.
        preview->installEventFilter(dialog);
    }
    preview->setPaintRoutine(std::move(paint));
    return preview;
}

OkCancel addOkCancel(QBoxLayout& row, QDialog& dialog) {
    row.addStretch(1);
    OkCancel buttons{new QPushButton(tr8("确定"), &dialog), new QPushButton(tr8("取消"), &dialog)};
    buttons.ok->setObjectName("ok");
    buttons.cancel->setObjectName("cancel");
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    buttons.ok->setDefault(true);
    row.addWidget(buttons.ok);
    row.addWidget(buttons.cancel);
    QObject::connect(buttons.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

// Override cursors stack, and each WaitCursor restores exactly the one it set.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }
