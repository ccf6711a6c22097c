/*
 * Builds the adjustment dialog: four sliders, each with a number box for brightness, contrast,
 * saturation or hue, beside the key-frame strip and a preview, all reading and writing one
 * AdjustSession. Selecting a key frame loads its values into the boxes. Each box change goes to
 * the session, moves its slider without an echo, and rebuilds the preview from the session. A
 * slider's position is the box value offset by its range's midpoint, so the boxes show signed
 * values around zero. OK applies the session under a wait cursor and keeps the dialog open with a
 * warning on failure.
 */
#include "edit/ui/edit_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/opengl_control.h"
#include "codecs/picture_codecs.h"
#include "capture/key_frame.h"
#include "ui/dialog_services.h"
#include "edit/preview_layout.h"
#include "edit/ui/edit_widgets.h"
#include "ui/thumbnail_strip.h"

namespace {

constexpr int kResetTip = 216;      // "将当前画面的所有调整值归零"
constexpr int kAdjustAllTip = 217;  // "将其它所有画面的调整值设置为当前画面的调整值"

// Only the first key frame's picture sizes the preview; with no key frames or an unloadable
// picture the empty size makes previewSize fall back to 640 by 480 under the default limits.
rotalux::ImageSize firstPictureSize(const std::vector<Vortiq::KeyFrame*>& keyFrames) {
    rotalux::RgbImage picture;
    if (keyFrames.empty() || !rotalux::codecs::loadPicture(keyFrames.front()->currentPicturePath(), picture)) return {};
    return picture.size();
}

rotalux::ImageSize adjustPreviewSize(const std::vector<Vortiq::KeyFrame*>& keyFrames, const QWidget* parent) {
    return dialogPreviewSize(firstPictureSize(keyFrames), parent);
}

}  // namespace

CEditDlg::CEditDlg(std::vector<Vortiq::KeyFrame*> keyFrames, MessagePresenter* messages, QWidget* parent)
    : QDialog(parent), session_(keyFrames, adjustPreviewSize(keyFrames, parent)), services_(messages, nullptr) {
    setWindowTitle(tr8("调整图像"));
    // The same size the session was built with, computed again for the strip and the preview
    // control.
    const rotalux::ImageSize preview = adjustPreviewSize(keyFrames, parent);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* grid = new QGridLayout;
    const char* captions[4] = {"亮度", "对比度", "饱和度", "色相"};
    const char* names[4] = {"brightness", "contrast", "saturation", "hue"};
    for (int i = 0; i < 4; ++i) {
        const auto quantity = static_cast<Vortiq::AdjustQuantity>(i);
        const Vortiq::QuantityRange range = Vortiq::rangeOf(quantity);
        grid->addWidget(new QLabel(tr8(captions[i]), this), i, 0);
        sliders_[i] = new QSlider(Qt::Horizontal, this);
        sliders_[i]->setObjectName(names[i]);
        sliders_[i]->setRange(0, range.maximum - range.minimum);
        // The midpoint position stands for an adjustment of 0, matching the box's initial 0.
        sliders_[i]->setValue(range.midpoint());
        sliders_[i]->setMinimumWidth(120);
        grid->addWidget(sliders_[i], i, 1);
        boxes_[i] = new CNumEdit(this);
        boxes_[i]->setDecimals(0);
        // A value beyond the slider is kept as typed (contrast 15 is applied as 10); three
        // digits are ample for that and keep every value a sound integer.
        boxes_[i]->setLimits({-999, 999});
        boxes_[i]->setFixedWidth(52);
        boxes_[i]->setValue(0);
        grid->addWidget(boxes_[i], i, 2);
        // A box is written only when its integer differs, so a slider move caused by the box does
        // not rewrite the text; the box's textChanged then carries the value on to the session.
        connect(sliders_[i], &QSlider::valueChanged, this, [this, i, range](int position) {
            const int value = position - range.midpoint();
            if (int(boxes_[i]->value()) != value) boxes_[i]->setValue(value);
        });
        // textChanged also fires for the program's own setValue, so slider moves and showValues
        // reach the session through boxChanged as well.
        connect(boxes_[i], &QLineEdit::textChanged, this, [this, quantity] { boxChanged(quantity); });
    }
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addStretch(1);
    auto* reset = new QPushButton(tr8("重置"), this);
    auto* all = new QPushButton(tr8("调整所有画面"), this);
    reset->setObjectName("reset");
    all->setObjectName("adjustAll");
    reset->setToolTip(stringEntry(kResetTip));
    all->setToolTip(stringEntry(kAdjustAllTip));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addWidget(all);
    left->addLayout(buttons);
    top->addLayout(left);

    auto* right = new QVBoxLayout;
    const auto [strip, previous, next] = addKeyFrameStrip(*right, preview, session_.keyFrames(), this);
    strip_ = strip;
    preview_ = makePreview(
        preview,
        [this](COpenGLControl& control) {
            control.beginFrame();
            control.drawImage(shown_);
            control.showFrame();
        },
        this, false);
    right->addWidget(preview_);
    top->addLayout(right);
    layout->addLayout(top);

    auto* bottom = new QHBoxLayout;
    addOkCancel(*bottom, *this);
    layout->addLayout(bottom);

    connect(reset, &QPushButton::clicked, this, &CEditDlg::resetValues);
    connect(all, &QPushButton::clicked, this, &CEditDlg::adjustAll);
    const size_t count = session_.keyFrames().size();
    connect(previous, &QPushButton::clicked, this, [this, count] {
        // A negative selection counts as 0 before stepping one back; count is fixed when the
        // dialog is built.
        if (count) selectKeyFrame(int(Vortiq::wrappedIndex(size_t(std::max(0, session_.selected())), -1, count)));
    });
    connect(next, &QPushButton::clicked, this, [this, count] {
        if (count) selectKeyFrame(int(Vortiq::wrappedIndex(size_t(std::max(0, session_.selected())), 1, count)));
    });
    connect(strip_, &CThumbnailStrip::clicked, this, &CEditDlg::selectKeyFrame);
    // Selecting the first key frame fills the boxes and the preview; with no key frames they stay
    // at 0 and the preview is never built.
    if (count > 0) selectKeyFrame(0);
}

CEditDlg::~CEditDlg() = default;

void CEditDlg::selectKeyFrame(int index) {
    std::string error;
    // A failed selection only warns; the strip, the boxes and the preview are still updated for
    // the index.
    if (!session_.select(size_t(index), &error)) services_.messages().warn(this, QString::fromStdString(error));
    strip_->setSelected(index);
    showValues();
    refreshPreview();
}

void CEditDlg::showValues() {
    const std::array<int32_t, 4> values = session_.values();
    for (int i = 0; i < 4; ++i)
        if (int(boxes_[i]->value()) != values[i] || boxes_[i]->text().isEmpty()) boxes_[i]->setValue(values[i]);
}

void CEditDlg::boxChanged(Vortiq::AdjustQuantity quantity) {
    const int i = int(quantity);
    const int value = int(boxes_[i]->value());
    session_.setValue(quantity, value);
    const Vortiq::QuantityRange range = Vortiq::rangeOf(quantity);
    // The session keeps the typed value while the slider stops at the nearest end of its range.
    const int position = std::clamp(value + range.midpoint(), 0, range.maximum - range.minimum);
    if (sliders_[i]->value() != position) {
        // Blocking stops the slider's valueChanged from writing the clamped value back into the
        // box over what was typed.
        const QSignalBlocker block(sliders_[i]);
        sliders_[i]->setValue(position);
    }
    refreshPreview();
}

void CEditDlg::refreshPreview() {
    // The preview is rebuilt from the session on every change; update() only schedules the repaint
    // that draws shown_.
    shown_ = session_.preview();
    preview_->update();
}

void CEditDlg::resetValues() {
    session_.reset();
    showValues();
    refreshPreview();
}

// Only the session changes: the current frame's boxes and preview already show the values that
// were copied.
void CEditDlg::adjustAll() { session_.adjustAll(); }

void CEditDlg::accept() {
    std::string error;
    bool applied = false;
    {
        // The wait cursor is released at the end of this block, before any warning box appears.
        const WaitCursor wait;
        applied = session_.apply(&error);
    }
    if (!applied) {
        services_.messages().warn(this, QString::fromStdString(error));
        return;
    }
    QDialog::accept();
}
