/*
 * Implements the common editing dialog and its three variants, each driven by one EditSession that
 * the base owns. The base lays out the strip, a control row for the derived dialog, the preview
 * and a bottom row; derived constructors fill the control row and call finishLayout last, which
 * adds OK and Cancel and selects the first key frame. Every change goes to the session first and
 * then through refreshPreview, which takes the session's preview picture and recomputes the zoom.
 * Mouse events on the preview reach eventFilter, which tracks the pointer and the drag and calls
 * the virtual hooks; accept applies the session and then afterApply.
 */
#include "edit/ui/edit_dlg_base.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/opengl_control.h"
#include "capture/key_frame.h"
#include "edit/adjust_session.h"
#include "ui/dialog_services.h"
#include "edit/preview_layout.h"
#include "edit/ui/edit_widgets.h"
#include "ui/thumbnail_strip.h"

CEditDlgBase::CEditDlgBase(std::unique_ptr<Vortiq::EditSession> session, const QString& title,
                           MessagePresenter* messages, QWidget* parent)
    : QDialog(parent), session_(std::move(session)), services_(messages, nullptr) {
    setWindowTitle(title);
    // A width limit of 640 with a 270 margin applies here, unlike the default of
    // dialogPreviewSize, which has none.
    previewSize_ = dialogPreviewSize(session_->pictureSize(), parent, Vortiq::PreviewLimits{640, 480, 270, 260});
    // Zoom maps picture pixels to preview pixels: a 1280-wide picture in a 640-wide preview gives
    // 0.5; refreshPreview recomputes it from each preview picture.
    zoom_ = session_->pictureSize().width > 0 ? double(previewSize_.width) / session_->pictureSize().width : 1;

    auto* layout = new QVBoxLayout(this);
    const auto [strip, previous, next] = addKeyFrameStrip(*layout, previewSize_, session_->keyFrames(), this);
    strip_ = strip;
    controlRow_ = new QHBoxLayout;
    layout->addLayout(controlRow_);
    // With watchMouse this dialog becomes the preview's event filter, which is how eventFilter
    // receives the preview's mouse events.
    preview_ = makePreview(previewSize_, [this](COpenGLControl& control) { paintPreview(control); }, this, true);
    layout->addWidget(preview_, 0, Qt::AlignLeft);
    bottomRow_ = new QHBoxLayout;
    layout->addLayout(bottomRow_);

    connect(previous, &QPushButton::clicked, this, &CEditDlgBase::selectPrevious);
    connect(next, &QPushButton::clicked, this, &CEditDlgBase::selectNext);
    connect(strip_, &CThumbnailStrip::clicked, this, &CEditDlgBase::selectKeyFrame);
}

CEditDlgBase::~CEditDlgBase() = default;

void CEditDlgBase::finishLayout() {
    addOkCancel(*bottomRow_, *this);
    // Called from the derived constructor, so the derived controls and the overriding drawOverlay
    // are already in place for the first preview.
    if (!session_->keyFrames().empty()) selectKeyFrame(0);
}

void CEditDlgBase::selectKeyFrame(int index) {
    // Out-of-range indexes are ignored, so an empty key-frame list never reaches the session.
    if (index < 0 || index >= int(session_->keyFrames().size())) return;
    std::string error;
    // A failed selection only warns; the strip and the preview still move to the index.
    if (!session_->select(size_t(index), &error)) services_.messages().warn(this, QString::fromStdString(error));
    strip_->setSelected(index);
    refreshPreview();
}

void CEditDlgBase::selectPrevious() {
    if (session_->keyFrames().empty()) return;
    // A negative selection counts as 0 before stepping back.
    selectKeyFrame(int(Vortiq::wrappedIndex(size_t(std::max(0, selectedIndex())), -1, session_->keyFrames().size())));
}

void CEditDlgBase::selectNext() {
    if (session_->keyFrames().empty()) return;
    selectKeyFrame(int(Vortiq::wrappedIndex(size_t(std::max(0, selectedIndex())), 1, session_->keyFrames().size())));
}

void CEditDlgBase::refreshPreview() {
    shown_ = session_->preview();
    if (shown_.width > 0) {
        // A quarter turn changes the shape: the turned picture is drawn inside the control.
        zoom_ = std::min(double(previewSize_.width) / shown_.width, double(previewSize_.height) / shown_.height);
    }
    preview_->update();
}

void CEditDlgBase::paintPreview(COpenGLControl& control) {
    control.beginFrame();
    // The zoom is set before drawing so the picture and the overlay share the scale that the crop
    // dialog divides pointer positions by.
    control.setZoom(zoom_);
    control.drawImage(shown_);
    drawOverlay(control);
    control.showFrame();
}

bool CEditDlgBase::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other watched object go straight to QDialog.
    if (watched != preview_) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseMove:
            // Moves update the pointer whether or not a button is held; the derived hook tells
            // hover from drag by dragging().
            current_ = static_cast<QMouseEvent*>(event)->position();
            onPreviewMouseMove();
            preview_->update();
            break;
        case QEvent::MouseButtonPress:
            // Only the left button starts a drag; other buttons leave the state as it was.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                current_ = static_cast<QMouseEvent*>(event)->position();
                dragging_ = true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // A release with no drag started, such as one of another button, does nothing.
            if (dragging_) {
                current_ = static_cast<QMouseEvent*>(event)->position();
                dragging_ = false;
                onPreviewButtonUp();
                preview_->update();
            }
            break;
        default: break;
    }
    // Handled events are passed on as well rather than being marked handled here.
    return QDialog::eventFilter(watched, event);
}

void CEditDlgBase::accept() {
    std::string error;
    {
        WaitCursor wait;
        // The warning is shown while the wait cursor is still set; the dialog then stays open.
        if (!session_->apply(&error)) {
            services_.messages().warn(this, QString::fromStdString(error));
            return;
        }
    }
    // afterApply runs only after a successful apply and before the dialog closes.
    afterApply();
    QDialog::accept();
}

// Crop.

CCropDlg::CCropDlg(std::vector<Vortiq::KeyFrame*> keyFrames, MessagePresenter* messages, QWidget* parent)
    : CEditDlgBase(std::make_unique<Vortiq::CropSession>(std::move(keyFrames)), tr8("裁剪"), messages, parent) {
    const char* labels[4] = {"X:", "Y:", "宽:", "高:"};
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        controlRow()->addWidget(new QLabel(tr8(labels[i]), this));
        boxes_[i] = new CNumEdit(this);
        boxes_[i]->setDecimals(0);
        boxes_[i]->setObjectName(names[i]);
        boxes_[i]->setFixedWidth(70);
        controlRow()->addWidget(boxes_[i]);
        // textEdited comes only from typing: the program's own changes do not loop back.
        connect(boxes_[i], &QLineEdit::textEdited, this, [this] { boxesTyped(); });
    }
    controlRow()->addStretch(1);
    // The boxes start from the session's rectangle.
    showRect();
    finishLayout();
}

void CCropDlg::setBoxes(int x, int y, int width, int height) {
    boxes_[0]->setValue(x);
    boxes_[1]->setValue(y);
    boxes_[2]->setValue(width);
    boxes_[3]->setValue(height);
    // setValue raises no textEdited, so the boxes are applied to the session explicitly; each
    // value is clamped to the box limits first.
    boxesTyped();
}

void CCropDlg::showRect() {
    const Vortiq::CropRect& r = cropSession().rect();
    boxes_[0]->setValue(r.x0);
    boxes_[1]->setValue(r.y0);
    boxes_[2]->setValue(r.width());
    boxes_[3]->setValue(r.height());
}

void CCropDlg::boxesTyped() {
    // The boxes are read as x, y, width and height and turned into the session's rectangle.
    cropSession().setRect(
        Vortiq::CropRect::fromBoxes(boxes_[0]->value(), boxes_[1]->value(), boxes_[2]->value(), boxes_[3]->value()));
    refreshPreview();
}

void CCropDlg::accept() {
    std::string error;
    // The rectangle is checked only when some key frame has editPending set; otherwise OK goes
    // straight to the base apply.
    if (std::any_of(session().keyFrames().begin(), session().keyFrames().end(),
                    [](const Vortiq::KeyFrame* k) { return k->editPending; }) &&
        !cropSession().check(&error)) {
        messages().warn(this, QString::fromStdString(error));
        return;
    }
    CEditDlgBase::accept();
}

void CCropDlg::drawOverlay(COpenGLControl& control) {
    const Vortiq::CropRect& r = cropSession().rect();
    const double z = zoom();
    // The outline sits 2 preview pixels inside the rectangle: a rectangle from 100 to 300 at zoom
    // 0.5 is drawn from 52 to 148.
    const double points[4][2] = {{r.x0 * z + 2, r.y0 * z + 2},
                                 {r.x1 * z - 2, r.y0 * z + 2},
                                 {r.x1 * z - 2, r.y1 * z - 2},
                                 {r.x0 * z + 2, r.y1 * z - 2}};
    control.setLineWidth(2);
    control.setColor(0, 1, 0);
    control.drawOutline(points);
}

void CCropDlg::onPreviewMouseMove() {
    // The pointer back in picture pixels: 200 at zoom 0.5 is picture pixel 400.
    const double a = currentPoint().x() / zoom();
    const double b = currentPoint().y() / zoom();
    if (!dragging()) {
        // With no button held, the edge under the pointer is found and shown by the cursor; that
        // edge stays grabbed for the drag that follows.
        grabbed_ = Vortiq::hitCropEdge(cropSession().rect(), a, b);
        const bool horizontal = grabbed_ == Vortiq::CropEdge::left || grabbed_ == Vortiq::CropEdge::right;
        previewControl()->setCursor(grabbed_ == Vortiq::CropEdge::none ? Qt::ArrowCursor
                                    : horizontal                       ? Qt::SizeHorCursor
                                                                       : Qt::SizeVerCursor);
        return;
    }
    // A drag that began away from every edge changes nothing.
    if (grabbed_ == Vortiq::CropEdge::none) return;
    Vortiq::CropRect r = cropSession().rect();
    // The edge is moved on a copy so the session receives the whole new rectangle through setRect;
    // the boxes and the preview are then refreshed from it.
    Vortiq::dragCropEdge(r, grabbed_, a, b, session().pictureSize());
    cropSession().setRect(r);
    showRect();
    refreshPreview();
}

// Rotate/flip.

CRotateDlg::CRotateDlg(std::vector<Vortiq::KeyFrame*> keyFrames, MessagePresenter* messages, QWidget* parent)
    : CEditDlgBase(std::make_unique<Vortiq::RotateSession>(std::move(keyFrames)), tr8("旋转/翻转"), messages, parent) {
    // Each entry gives a button's caption, its object name and the turn it applies.
    const struct {
        const char* caption;
        const char* name;
        Vortiq::Turn turn;
    } buttons[] = {{"顺时针旋转90度", "clockwise", Vortiq::Turn::clockwise},
                   {"逆时针旋转90度", "counterClockwise", Vortiq::Turn::counterClockwise},
                   {"旋转180度", "halfTurn", Vortiq::Turn::halfTurn},
                   {"垂直翻转", "flipVertical", Vortiq::Turn::flipVertical},
                   {"水平翻转", "flipHorizontal", Vortiq::Turn::flipHorizontal}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(tr8(b.caption), this);
        button->setObjectName(b.name);
        const Vortiq::Turn turn = b.turn;
        // The turn is captured by value, so each button's lambda keeps its own.
        connect(button, &QPushButton::clicked, this, [this, turn] { this->turn(turn); });
        controlRow()->addWidget(button);
    }
    controlRow()->addStretch(1);
    finishLayout();
}

void CRotateDlg::turn(Vortiq::Turn turn) {
    // Turns accumulate in the session, so the preview shows the whole sequence so far.
    rotateSession().apply(turn);
    refreshPreview();
}

// Start position.

CChooseStartPosDlg::CChooseStartPosDlg(std::vector<Vortiq::KeyFrame*>& rootKeyFrames, MessagePresenter* messages,
                                       QWidget* parent)
    : CEditDlgBase(std::make_unique<Vortiq::BrowseSession>(rootKeyFrames), tr8("选择动画开始位置"), messages, parent),
      rootKeyFrames_(rootKeyFrames) {
    // No controls of its own: the strip and the preview are enough to pick a frame.
    finishLayout();
}

void CChooseStartPosDlg::afterApply() {
    // Index 0 is already first, so nothing is reordered; the vector is the caller's own, held by
    // reference, so the caller sees the new order.
    if (selectedIndex() > 0) Vortiq::rotateToStart(rootKeyFrames_, size_t(selectedIndex()));
}
