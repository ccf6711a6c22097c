/*
 * Builds and drives the background-erasing dialog: a tool column with three tool buttons,
 * background and fill colour controls, a threshold slider and two automatic buttons, beside a
 * key-frame strip and an OpenGL preview. The picture, contour, colours and threshold live in the
 * EraseSession; the dialog turns mouse events on the preview into session calls and repaints.
 * Preview positions are divided by zoom_ to get picture positions. A new background or fill colour
 * and each button release re-run the erase. OK commits through session_.apply, and the dialog
 * stays open if that fails.
 */
#include "edit/ui/erase_background_dlg.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/opengl_control.h"
#include "core/settings.h"
#include "ui/dialog_services.h"
#include "edit/preview_layout.h"
#include "edit/ui/edit_widgets.h"
#include "ui/thumbnail_strip.h"

namespace {


// These convert between the session's colour and QColor. The reverse conversion narrows Qt's
// 0..255 channels to uint8_t and drops alpha.
QColor qColour(Vortiq::RgbColour c) { return QColor(c.r, c.g, c.b); }
Vortiq::RgbColour rgbColour(const QColor& c) { return {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())}; }

}  // namespace

CEraseBackgroundDlg::CEraseBackgroundDlg(std::vector<Vortiq::KeyFrame*> keyFrames, rotalux::Settings& settings,
                                         MessagePresenter* messages, QWidget* parent)
    : QDialog(parent), session_(std::move(keyFrames), settings), settings_(settings), services_(messages, nullptr) {
    // The default chooser wraps QColorDialog and turns its invalid result on cancel into nullopt;
    // setColourChooser can replace it.
    chooseColour_ = [](const QColor& initial, QWidget* owner) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, owner);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    setWindowTitle(tr8("檫除背景"));
    const rotalux::ImageSize picture = session_.geometry().picture;
    const rotalux::ImageSize preview = dialogPreviewSize(picture, parent);
    // zoom_ is preview pixels per picture pixel. For example, a picture 1280 wide shown 640 wide
    // gives 0.5. A zero-width picture gives 1 so that later divisions by zoom_ stay finite.
    zoom_ = picture.width > 0 ? double(preview.width) / picture.width : 1;

    auto* layout = new QHBoxLayout(this);
    auto* tools = new QVBoxLayout;
    tools_ = new QButtonGroup(this);
    // The button ids are the Tool enum values, so idClicked can cast the id straight back to a
    // Tool.
    const struct {
        const char* caption;
        const char* name;
        Tool tool;
    } toolButtons[] = {{"取背景色", "pickBackground", pickBackground},
                       {"调整轮廓", "adjustContour", adjustContour},
                       {"手动抠图", "manualMatting", manualMatting}};
    for (const auto& t : toolButtons) {
        auto* button = new QPushButton(tr8(t.caption), this);
        button->setObjectName(t.name);
        button->setCheckable(true);
        tools_->addButton(button, t.tool);
        tools->addWidget(button);
    }
    tools->addSpacing(8);
    tools->addWidget(new QLabel(tr8("背景色"), this));
    auto* backgroundRow = new QHBoxLayout;
    backgroundSwatch_ = new CTextStatic(QString(), this);
    backgroundSwatch_->setFixedSize(40, 22);
    auto* editBackground = new QPushButton(tr8("编辑..."), this);
    editBackground->setObjectName("editBackground");
    backgroundRow->addWidget(backgroundSwatch_);
    backgroundRow->addWidget(editBackground);
    tools->addLayout(backgroundRow);
    tools->addSpacing(8);
    tools->addWidget(new QLabel(tr8("填充色"), this));
    const char* fillCaptions[3] = {"背景色", "白色", "编辑"};
    const char* fillNames[3] = {"fillBackground", "fillWhite", "fillCustom"};
    auto* fillGroup = new QButtonGroup(this);
    // The radio ids 0..2 are cast to FillChoice in fillChanged, so this caption order must match
    // the enum's background, white and custom values.
    for (int i = 0; i < 3; ++i) {
        fills_[i] = new QRadioButton(tr8(fillCaptions[i]), this);
        fills_[i]->setObjectName(fillNames[i]);
        fillGroup->addButton(fills_[i], i);
        tools->addWidget(fills_[i]);
    }
    fills_[0]->setChecked(true);
    fillSwatch_ = new CTextStatic(QString(), this);
    fillSwatch_->setFixedSize(40, 22);
    tools->addWidget(fillSwatch_);
    tools->addSpacing(8);
    tools->addWidget(new QLabel(tr8("前背景差异度："), this));
    threshold_ = new QSlider(Qt::Horizontal, this);
    threshold_->setObjectName("threshold");
    // The slider covers 0..99 and starts from the session's threshold.
    threshold_->setRange(0, 99);
    threshold_->setValue(session_.threshold());
    tools->addWidget(threshold_);
    tools->addStretch(1);
    auto* automatic = new QPushButton(tr8("自动抠图"), this);
    auto* all = new QPushButton(tr8("全部自动抠图"), this);
    automatic->setObjectName("autoMatting");
    all->setObjectName("autoMattingAll");
    tools->addWidget(automatic);
    tools->addWidget(all);
    layout->addLayout(tools);

    auto* right = new QVBoxLayout;
    // The strip shares the preview's size and also returns the previous and next buttons wired
    // below.
    const auto [strip, previous, next] = addKeyFrameStrip(*right, preview, session_.keyFrames(), this);
    strip_ = strip;
    // Painting is delegated to paintPreview, which reads everything it draws from the session and
    // the tool state.
    preview_ = makePreview(preview, [this](COpenGLControl& control) { paintPreview(control); }, this, true);
    right->addWidget(preview_);
    auto* bottom = new QHBoxLayout;
    addOkCancel(*bottom, *this);
    right->addLayout(bottom);
    layout->addLayout(right);

    connect(tools_, &QButtonGroup::idClicked, this, [this](int id) { setTool(static_cast<Tool>(id)); });
    connect(editBackground, &QPushButton::clicked, this, [this] {
        // The colour dialog opens on the current background, or on a default RgbColour if none is
        // set. A cancel changes nothing; a chosen colour updates the session and the swatches and
        // re-runs the erase.
        const std::optional<QColor> chosen =
            chooseColour_(qColour(session_.background().value_or(Vortiq::RgbColour{})), this);
        if (!chosen) return;
        session_.setBackground(rgbColour(*chosen));
        showColours();
        erase();
    });
    connect(fillGroup, &QButtonGroup::idClicked, this,
            [this](int id) { fillChanged(static_cast<Vortiq::FillChoice>(id)); });
    // Moving the slider only stores the threshold. Its effect shows at the next erase or automatic
    // matting.
    connect(threshold_, &QSlider::valueChanged, this, [this](int value) { session_.setThreshold(value); });
    connect(automatic, &QPushButton::clicked, this, &CEraseBackgroundDlg::autoMatting);
    connect(all, &QPushButton::clicked, this, &CEraseBackgroundDlg::autoMattingAll);
    // Previous and next stop at the ends.
    connect(previous, &QPushButton::clicked, this, [this] {
        if (session_.selected() > 0) selectKeyFrame(session_.selected() - 1);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (session_.selected() + 1 < int(session_.keyFrames().size())) selectKeyFrame(session_.selected() + 1);
    });
    connect(strip_, &CThumbnailStrip::clicked, this, &CEraseBackgroundDlg::selectKeyFrame);
    // With no key frames nothing is selected. setTool comes last so that the initial cursor is set
    // on the finished preview.
    if (!session_.keyFrames().empty()) selectKeyFrame(0);
    setTool(pickBackground);
}

CEraseBackgroundDlg::~CEraseBackgroundDlg() = default;

void CEraseBackgroundDlg::selectKeyFrame(int index) {
    std::string error;
    // A failed selection only warns. The strip still moves to the index and the preview repaints.
    if (!session_.select(size_t(index), &error)) services_.messages().warn(this, QString::fromStdString(error));
    strip_->setSelected(index);
    showColours();
    preview_->update();
}

void CEraseBackgroundDlg::setTool(Tool tool) {
    tool_ = tool;
    // Switching tools drops any press in progress and any grabbed contour point, so a drag never
    // carries over to another tool.
    pressed_ = false;
    grabbed_.reset();
    if (QAbstractButton* button = tools_->button(tool)) button->setChecked(true);
    // The pen is for manual matting, the eyedropper for picking and the plain arrow for adjusting;
    // hovering a point later changes the arrow to drag arrows.
    showCursor(tool == manualMatting ? EraseCursor::pen
               : tool == pickBackground ? EraseCursor::eyedropper
                                        : EraseCursor::arrow);
    preview_->update();
}

void CEraseBackgroundDlg::showColours() {
    backgroundSwatch_->setSwatch(qColour(session_.background().value_or(Vortiq::RgbColour{})));
    fillSwatch_->setSwatch(qColour(session_.fill()));
}

void CEraseBackgroundDlg::fillChanged(Vortiq::FillChoice choice) {
    // custom starts as the current fill, so the background and white choices pass it along
    // unchanged. Only the custom choice asks for a colour, and cancelling that leaves the session
    // and the settings untouched.
    Vortiq::RgbColour custom = session_.fill();
    if (choice == Vortiq::FillChoice::custom) {
        const std::optional<QColor> chosen = chooseColour_(qColour(session_.fill()), this);
        if (!chosen) return;
        custom = rgbColour(*chosen);
    }
    session_.setFill(choice, custom);
    // The command line's automatic erasing uses the same fill.
    const Vortiq::RgbColour f = session_.fill();
    // The setting holds "background", "white" or the custom colour as decimal r,g,b, for example
    // "255,128,0".
    settings_.setString("EraseBG", "Fill",
                        choice == Vortiq::FillChoice::background ? std::string("background")
                        : choice == Vortiq::FillChoice::white
                            ? std::string("white")
                            : std::to_string(f.r) + "," + std::to_string(f.g) + "," + std::to_string(f.b));
    showColours();
    erase();
}

void CEraseBackgroundDlg::erase() {
    std::string error;
    // Errors are shown, but the preview still repaints whatever the session now shows.
    if (!session_.applyErase(&error)) services_.messages().warn(this, QString::fromStdString(error));
    preview_->update();
}

void CEraseBackgroundDlg::autoMatting() {
    std::string error;
    bool ok = false;
    {
        // The wait cursor is scoped to the matting call, so it is restored before any warning box
        // appears.
        const WaitCursor wait;
        ok = session_.autoMatting(&error);
    }
    if (!ok) services_.messages().warn(this, QString::fromStdString(error));
    preview_->update();
}

void CEraseBackgroundDlg::autoMattingAll() {
    std::string error;
    {
        const WaitCursor wait;
        // Only the error text matters here: any non-empty text raises a warning. The session may
        // change its selection during the run, so the strip is re-synced to it afterwards.
        session_.autoMattingAll(&error);
    }
    if (!error.empty()) services_.messages().warn(this, QString::fromStdString(error));
    strip_->setSelected(session_.selected());
    preview_->update();
}

void CEraseBackgroundDlg::accept() {
    std::string error;
    // On failure the dialog stays open so the user can correct the result and retry.
    if (!session_.apply(&error)) {
        services_.messages().warn(this, QString::fromStdString(error));
        return;
    }
    QDialog::accept();
}

bool CEraseBackgroundDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse events aimed at the preview are handled. Every event is still passed on to
    // QDialog::eventFilter, so none is consumed here.
    const auto* mouse = watched == preview_ ? dynamic_cast<const QMouseEvent*>(event) : nullptr;
    if (mouse != nullptr) {
        // A release counts only when a press on the preview set pressed_, so a release after a
        // press elsewhere is ignored.
        if (event->type() == QEvent::MouseMove) pointerMoved(mouse->position());
        else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            buttonDown(mouse->position());
        else if (event->type() == QEvent::MouseButtonRelease && pressed_)
            buttonUp(mouse->position());
    }
    return QDialog::eventFilter(watched, event);
}

void CEraseBackgroundDlg::pointerMoved(QPointF point) {
    // Picture coordinates: at zoom 0.5, preview point (100, 40) is picture point (200, 80).
    const cv::Point2d picturePoint(point.x() / zoom_, point.y() / zoom_);
    // The manual stroke works in preview coordinates and is given the preview size and zoom to
    // write into the session's contour.
    if (tool_ == manualMatting && pressed_ && stroke_) {
        stroke_->moveTo({point.x(), point.y()}, {preview_->width(), preview_->height()}, {zoom_, zoom_},
                        session_.contour());
    } else if (tool_ == adjustContour) {
        if (pressed_ && grabbed_) {
            // The drag reshapes the contour from the snapshot taken at grab time, within a radius
            // of 40 preview pixels converted to picture pixels.
            Vortiq::deformContour(session_.contour(), snapshot_, *grabbed_, picturePoint, 40 / zoom_);
        } else if (!pressed_) {
            // While hovering, the nearest point within adjustDistance preview pixels is grabbed. A
            // copy of the contour is kept for the drag, and the cursor switches to the drag
            // arrows.
            grabbed_ = Vortiq::grabContourPoint(session_.contour(), picturePoint,
                                                session_.settings().adjustDistance / zoom_);
            if (grabbed_) snapshot_ = session_.contour();
            showCursor(grabbed_ ? EraseCursor::contourDrag : EraseCursor::arrow);
        }
    }
    preview_->update();
}

void CEraseBackgroundDlg::showCursor(EraseCursor kind) {
    // Set only on a change: a cursor made anew on every move of the pointer would flicker.
    if (kind == cursorKind_ && preview_->testAttribute(Qt::WA_SetCursor)) return;
    cursorKind_ = kind;
    preview_->setCursor(eraseCursor(kind, zoom_));
}

void CEraseBackgroundDlg::buttonDown(QPointF point) {
    pressed_ = true;
    if (tool_ == manualMatting) {
        // Manual matting replaces the contour: it is cleared and a new stroke starts at the press
        // point with the configured segment length.
        session_.contour().clear();
        stroke_.emplace(cv::Point2d(point.x(), point.y()), session_.settings().segmentLength);
    }
}

void CEraseBackgroundDlg::buttonUp(QPointF point) {
    // Each release ends the stroke. Picking reads the colour under the eyedropper, then every tool
    // re-runs the erase.
    pressed_ = false;
    stroke_.reset();
    if (tool_ == pickBackground) {
        const rotalux::RgbImage& picture = session_.shown();
        // With no picture shown, nothing is picked and no erase runs.
        if (picture.empty()) return;
        const cv::Point at =
            Vortiq::colourPickPoint({point.x(), point.y()}, {zoom_, zoom_}, {picture.width, picture.height});
        const rotalux::Rgb8 p = picture.row(at.y)[at.x];
        session_.setBackground({p.red, p.green, p.blue});
        showColours();
    }
    erase();
}

// Draws the shown picture and, except while picking, the contour as a cyan polyline in preview
// pixels.
void CEraseBackgroundDlg::paintPreview(COpenGLControl& control) {
    control.beginFrame();
    control.setZoom(zoom_);
    control.drawImage(session_.shown());
    const Vortiq::Contour& contour = session_.contour();
    if (tool_ != pickBackground && !contour.empty()) {
        control.setColor(0, 1, 1);
        control.setLineWidth(1);
        for (size_t i = 1; i < contour.size(); ++i)
            control.drawLine(contour[i - 1].x * zoom_, contour[i - 1].y * zoom_, contour[i].x * zoom_,
                             contour[i].y * zoom_);
        // The closing edge is drawn while a point is grabbed, or when the button is up and there
        // are at least 3 points, so an unfinished manual stroke stays open.
        if (grabbed_ || (!pressed_ && contour.size() >= 3))
            control.drawLine(contour.back().x * zoom_, contour.back().y * zoom_, contour.front().x * zoom_,
                             contour.front().y * zoom_);
        // The index is bounds-checked because the contour may have changed since the grab; the
        // mark is a 6-pixel red dash.
        if (grabbed_ && *grabbed_ < contour.size()) {
            const cv::Point p = contour[*grabbed_];
            control.setColor(1, 0, 0);
            control.setLineWidth(6);
            control.drawLine(p.x * zoom_ - 3, p.y * zoom_, p.x * zoom_ + 3, p.y * zoom_);
        }
    }
    control.showFrame();
}
