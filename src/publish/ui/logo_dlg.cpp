/*
 * A dialog that places a logo picture and a line of logo text over the key frames and picks
 * background music, built on a LogoEditor that holds the overlay state and composes the picture.
 * LogoPreview draws the composite scaled to fit and forwards mouse presses, drags and releases to
 * the dialog, which turns them into editor calls. LogoStrip shows key-frame thumbnails from the
 * scroll position on and selects one when clicked. Each control change updates the editor and
 * calls render. A typed web address is fetched after a pause through LogoFetch, and each result
 * comes back tagged with a request number so that only the latest one changes the status line.
 */
#include "publish/ui/logo_dlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "capture/key_frame.h"
#include "core/settings.h"
#include "core/string_table.h"

namespace Vortiq {

using publish_ui::named;
using publish_ui::qstr;
using publish_ui::utf8;

namespace {

// Numeric object names given to the controls through named.
enum Control : int {
    kOk = 1,
    kCancel = 2,
    kAddress = 1005,
    kBrowseLogo = 1006,
    kMusic = 1007,
    kBrowseMusic = 1008,
    kScroll = 1035,
    kPrevious = 1052,
    kNext = 1053,
    kClearLogo = 1144,
    kText = 1145,
    kClearText = 1146,
    kClearMusic = 1147,
    kFontSize = 1151,
    kEditColour = 1152,
    kSwatch = 1153,
    kTextAlpha = 1179,
    kLogoAlpha = 1180,
};

// The dialog's texts. The string table's entries by name:
enum Text : int {
    kPreviousTip = 149,        // "前一张"
    kNextTip = 150,            // "后一张"
    kOpenLocalPictureTip = 221,  // "打开本地磁盘图片"
    kOpenTitle = 226,          // "打开"
};

// and the dialog template's own, which the string table does not hold.
namespace label {
constexpr const char* kTitle = "商标和背景音乐";
constexpr const char* kLogoGroup = "商标图片";
constexpr const char* kTextGroup = "商标文字";
constexpr const char* kMusicGroup = "背景音乐";
constexpr const char* kAddressHint = "http://...";
constexpr const char* kDownloading = "正在下载商标图片...";
constexpr const char* kOpacity = "透明度：";
constexpr const char* kFontSize = "字号：";
constexpr const char* kClearLogo = "清除图案";
constexpr const char* kEditColour = "编辑颜色";
constexpr const char* kClearText = "清除文字";
constexpr const char* kClearMusic = "清除音乐";
constexpr const char* kBrowse = "...";
constexpr const char* kOk = "确定";
constexpr const char* kCancel = "取消";
constexpr const char* kPictureFilter =
    "Pictures (*.jpg *.jpeg *.png *.gif);;JPEG (*.jpg *.jpeg);;PNG (*.png *.PNG);;GIF (*.gif)";
constexpr const char* kMusicFilter = "MP3(*.mp3) (*.mp3)";
}  // namespace label

// The labels are UTF-8 literals, so they are converted with fromUtf8.
QString text(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

// The sizes offered in the editable combo; any typed positive integer is accepted as well.
constexpr const char* kFontSizes[] = {"8", "9", "10", "11", "12", "14", "16", "18",
                                      "20", "22", "24", "26", "28", "36", "48", "72"};
// A typed web address is fetched once the typing pauses, not at every key.
constexpr int kAddressPauseMs = 400;
constexpr int kControlColumnWidth = 230;
// The room the preview may take on a 1366 x 768 screen beside the controls and above the
// strip and the buttons.
constexpr int kPreviewMaxWidth = 760;
constexpr int kPreviewMaxHeight = 420;

// Copied row by row because QImage scan lines are padded to 4 bytes. For example, a 5-pixel row
// copies 15 bytes into a 16-byte line.
QImage toQImage(const rotalux::RgbImage& image) {
    if (image.empty()) return {};
    QImage out(image.width, image.height, QImage::Format_RGB888);
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.row(y), static_cast<size_t>(image.width) * 3);
    return out;
}

// The colour is packed as 0x00BBGGRR, with red in the low byte, so 0x0000FF is pure red;
// toWindowsValue packs it back the same way.
QColor fromWindowsValue(uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

uint32_t toWindowsValue(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

// The opacity sliders run from 0 to 100 and start at the value stored in the overlay.
QSlider* opacitySlider(QWidget* parent, int id, int value) {
    auto* slider = named(new QSlider(Qt::Horizontal, parent), id);
    slider->setRange(0, 100);
    slider->setValue(value);
    return slider;
}

}  // namespace

// The composite at the preview size, with a cyan outline around what the pointer is over.
class LogoPreview final : public QWidget {
public:
    // Mouse tracking delivers moves with no button held, so the hover outline follows the pointer.
    LogoPreview(CLogoDlg& dialog, QSize size) : QWidget(&dialog), dialog_(dialog) {
        setFixedSize(size);
        setMouseTracking(true);
        setCursor(Qt::SizeAllCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!dialog_.previewImage().isNull()) painter.drawImage(rect(), dialog_.previewImage());
        const LogoEditor& editor = dialog_.editor();
        const LogoOverlay& overlay = editor.overlay();
        painter.setPen(QPen(QColor(0, 255, 255), 3));
        // The zoom maps output pixels to preview pixels, and the outline is inset by 2 output
        // pixels on each side. For example, a logo at (10,10), 100x50, at zoom 0.5 is outlined at
        // (6,6), 48x23.
        const double zx = editor.zoomX(), zy = editor.zoomY();
        const auto outline = [&](int x, int y, int w, int h) {
            painter.drawRect(QRectF((x + 2) * zx, (y + 2) * zy, (w - 4) * zx, (h - 4) * zy));
        };
        if (editor.logoHovered() && overlay.logoLoaded())
            outline(overlay.logoX(), overlay.logoY(), overlay.logoWidth(), overlay.logoHeight());
        if (editor.textHovered() && overlay.textPresent())
            outline(overlay.textX(), overlay.textY(), overlay.textWidth(), overlay.textHeight());
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Positions are passed in widget coordinates; the editor received the preview's zoom in
        // the dialog's constructor.
        if (e->button() == Qt::LeftButton) dialog_.previewPressed(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        dialog_.previewMoved(e->position().toPoint(), (e->buttons() & Qt::LeftButton) != 0);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) dialog_.previewReleased(e->position().toPoint());
    }

private:
    CLogoDlg& dialog_;
};

// The key frames' thumbnails from the scroll bar's position on; a click selects one.
class LogoStrip final : public QWidget {
public:
    // Keeps its own list of key-frame pointers without owning them; a null entry, or one with no
    // thumbnail, stays an empty dark slot.
    LogoStrip(CLogoDlg& dialog, std::vector<KeyFrame*> keyFrames, QSize thumbnail)
        : QWidget(&dialog), dialog_(dialog), keyFrames_(std::move(keyFrames)), thumbnail_(thumbnail) {
        setFixedHeight(thumbnail_.height() + 2 * kMargin);
        setMinimumWidth(thumbnail_.width() + 2 * kMargin);
    }
    void setFirst(int first) {
        first_ = first;
        update();
    }
    // Counts the whole thumbnails that fit, never fewer than 1. For example, a 300-pixel strip of
    // 64-pixel thumbnails shows (300 - 4) / 68 = 4.
    int visibleCount() const { return std::max(1, (width() - kMargin) / (thumbnail_.width() + kMargin)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().dark());
        for (int slot = 0; slot < visibleCount(); ++slot) {
            const size_t index = static_cast<size_t>(first_ + slot);
            if (index >= keyFrames_.size()) break;
            const QRect place(kMargin + slot * (thumbnail_.width() + kMargin), kMargin, thumbnail_.width(),
                              thumbnail_.height());
            KeyFrame* frame = keyFrames_[index];
            const rotalux::RgbImage* small =
                frame != nullptr ? frame->thumbnail(thumbnail_.width(), thumbnail_.height()) : nullptr;
            if (small != nullptr) painter.drawImage(place, toQImage(*small));
            if (static_cast<int>(index) == dialog_.editor().selectedIndex()) {
                painter.setPen(QPen(Qt::red, 2));
                painter.drawRect(place.adjusted(-1, -1, 1, 1));
            }
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The slot comes from x, and a click is ignored when it lands past the visible slots or
        // past the last key frame.
        const int slot = (e->position().toPoint().x() - kMargin) / (thumbnail_.width() + kMargin);
        if (slot >= 0 && slot < visibleCount() && first_ + slot < static_cast<int>(keyFrames_.size()))
            dialog_.selectKeyFrame(first_ + slot);
    }

private:
    static constexpr int kMargin = 4;
    CLogoDlg& dialog_;
    std::vector<KeyFrame*> keyFrames_;
    QSize thumbnail_;
    int first_ = 0;
};

CLogoDlg::CLogoDlg(rotalux::Settings& settings, std::vector<KeyFrame*> keyFrames, int32_t width, int32_t height,
                   int32_t thumbnailWidth, int32_t thumbnailHeight, QWidget* parent, PublishMessages* messages,
                   DownloadOptions download)
    : QDialog(parent),
      settings_(settings),
      editor_(settings, keyFrames, std::max(1, width), std::max(1, height)),
      services_(nullptr, messages),
      download_(download) {
    setWindowTitle(text(label::kTitle));
    // Opened before buildControls, which reads the address, text, sizes and colour from the
    // editor.
    editor_.open();

    // The preview keeps the output's proportions within the room it has.
    const int w = std::max(1, width), h = std::max(1, height);
    // The zoom never enlarges the picture. For example, a 640x480 output gives min(1, 1.19, 0.875)
    // = 0.875, so the preview is 560x420.
    zoom_ = std::min({1.0, double(kPreviewMaxWidth) / w, double(kPreviewMaxHeight) / h});
    const QSize previewSize(std::max(1, int(w * zoom_)), std::max(1, int(h * zoom_)));
    // The editor's zoom is recomputed from the truncated integer size, so it matches the preview
    // widget's pixels exactly.
    editor_.setZoom(double(previewSize.width()) / w, double(previewSize.height()) / h);

    addressPause_ = new QTimer(this);
    addressPause_->setSingleShot(true);
    // Single-shot, and restarted at each edit, so only a pause of kAddressPauseMs starts a
    // download.
    addressPause_->setInterval(kAddressPauseMs);
    connect(addressPause_, &QTimer::timeout, this, &CLogoDlg::startDownload);

    preview_ = new LogoPreview(*this, previewSize);
    preview_->setObjectName(QStringLiteral("preview"));
    // Thumbnails are kept at least 8x8 pixels.
    strip_ = new LogoStrip(*this, keyFrames, QSize(std::max(8, thumbnailWidth), std::max(8, thumbnailHeight)));
    strip_->setObjectName(QStringLiteral("strip"));
    previous_ = named(new QToolButton(this), kPrevious);
    previous_->setArrowType(Qt::LeftArrow);
    previous_->setToolTip(publish_ui::text(kPreviousTip));
    next_ = named(new QToolButton(this), kNext);
    next_->setArrowType(Qt::RightArrow);
    next_->setToolTip(publish_ui::text(kNextTip));
    scroll_ = named(new QScrollBar(Qt::Horizontal, this), kScroll);
    // The scroll value is the index of the first thumbnail shown.
    scroll_->setRange(0, std::max(0, int(keyFrames.size()) - 1));
    auto* ok = named(new QPushButton(text(label::kOk), this), kOk);
    auto* cancel = named(new QPushButton(text(label::kCancel), this), kCancel);
    ok->setDefault(true);

    auto* stripRow = new QHBoxLayout;
    stripRow->addWidget(previous_);
    stripRow->addWidget(next_);
    stripRow->addWidget(strip_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* right = new QVBoxLayout;
    right->addWidget(preview_, 0, Qt::AlignCenter);
    right->addStretch(1);
    right->addLayout(stripRow);
    right->addWidget(scroll_);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildControls());
    layout->addLayout(right, 1);

    connect(previous_, &QToolButton::clicked, this, [this] { selectKeyFrame(editor_.selectedIndex() - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { selectKeyFrame(editor_.selectedIndex() + 1); });
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) { strip_->setFirst(value); });
    connect(ok, &QPushButton::clicked, this, &CLogoDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // An address that still waits for its download when the dialog opens is fetched at once.
    if (!editor_.pendingRemoteAddress().empty()) startDownload();
    render();
}

CLogoDlg::~CLogoDlg() {
    // Cancel every transfer first so the joins below wait for none of them.
    if (fetch_) fetch_->cancel();
    for (auto& old : retired_) old->cancel();
}

QWidget* CLogoDlg::buildControls() {
    auto* column = new QWidget(this);
    column->setFixedWidth(kControlColumnWidth);
    const LogoOverlay& overlay = editor_.overlay();

    auto* logoGroup = new QGroupBox(text(label::kLogoGroup), column);
    address_ = named(new QLineEdit(qstr(editor_.address()), logoGroup), kAddress);
    address_->setPlaceholderText(text(label::kAddressHint));
    auto* browseLogo = named(new QToolButton(logoGroup), kBrowseLogo);
    browseLogo->setText(text(label::kBrowse));
    browseLogo->setToolTip(publish_ui::text(kOpenLocalPictureTip));
    status_ = new QLabel(logoGroup);
    status_->setObjectName(QStringLiteral("logoStatus"));
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #c00000"));
    status_->hide();
    logoAlpha_ = opacitySlider(logoGroup, kLogoAlpha, overlay.logoAlpha());
    auto* clearLogo = named(new QPushButton(text(label::kClearLogo), logoGroup), kClearLogo);
    auto* logoGrid = new QGridLayout(logoGroup);
    logoGrid->addWidget(address_, 0, 0, 1, 2);
    logoGrid->addWidget(browseLogo, 0, 2);
    logoGrid->addWidget(status_, 1, 0, 1, 3);
    logoGrid->addWidget(new QLabel(text(label::kOpacity), logoGroup), 2, 0);
    logoGrid->addWidget(logoAlpha_, 2, 1, 1, 2);
    logoGrid->addWidget(clearLogo, 3, 1, 1, 2);

    auto* textGroup = new QGroupBox(text(label::kTextGroup), column);
    text_ = named(new QLineEdit(qstr(overlay.text()), textGroup), kText);
    fontSize_ = named(new QComboBox(textGroup), kFontSize);
    fontSize_->setEditable(true);
    for (const char* size : kFontSizes) fontSize_->addItem(QString::fromLatin1(size));
    fontSize_->setEditText(QString::number(overlay.fontSize()));
    auto* editColour = named(new QPushButton(text(label::kEditColour), textGroup), kEditColour);
    swatch_ = named(new QLabel(textGroup), kSwatch);
    swatch_->setFixedSize(24, 20);
    swatch_->setAutoFillBackground(true);
    textAlpha_ = opacitySlider(textGroup, kTextAlpha, overlay.textAlpha());
    auto* clearText = named(new QPushButton(text(label::kClearText), textGroup), kClearText);
    auto* textGrid = new QGridLayout(textGroup);
    textGrid->addWidget(text_, 0, 0, 1, 3);
    textGrid->addWidget(new QLabel(text(label::kFontSize), textGroup), 1, 0);
    textGrid->addWidget(fontSize_, 1, 1, 1, 2);
    textGrid->addWidget(swatch_, 2, 0);
    textGrid->addWidget(editColour, 2, 1, 1, 2);
    textGrid->addWidget(new QLabel(text(label::kOpacity), textGroup), 3, 0);
    textGrid->addWidget(textAlpha_, 3, 1, 1, 2);
    textGrid->addWidget(clearText, 4, 1, 1, 2);

    auto* musicGroup = new QGroupBox(text(label::kMusicGroup), column);
    music_ = named(new QLineEdit(qstr(editor_.music), musicGroup), kMusic);
    auto* browseMusic = named(new QToolButton(musicGroup), kBrowseMusic);
    browseMusic->setText(text(label::kBrowse));
    auto* clearMusic = named(new QPushButton(text(label::kClearMusic), musicGroup), kClearMusic);
    auto* musicGrid = new QGridLayout(musicGroup);
    musicGrid->addWidget(music_, 0, 0);
    musicGrid->addWidget(browseMusic, 0, 1);
    musicGrid->addWidget(clearMusic, 1, 0, 1, 2);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logoGroup);
    layout->addWidget(textGroup);
    layout->addWidget(musicGroup);
    layout->addStretch(1);
    setTextColour(overlay.textColourValue());

    connect(address_, &QLineEdit::textChanged, this, &CLogoDlg::addressChanged);
    connect(browseLogo, &QToolButton::clicked, this, &CLogoDlg::browseLogo);
    // Clearing the field goes through textChanged, so the editor is updated along the same path as
    // typing.
    connect(clearLogo, &QPushButton::clicked, this, [this] { address_->clear(); });
    connect(logoAlpha_, &QSlider::valueChanged, this, [this](int value) {
        editor_.setLogoAlpha(value);
        render();
    });
    connect(text_, &QLineEdit::textChanged, this, [this](const QString& text) {
        editor_.setText(utf8(text));
        render();
    });
    connect(fontSize_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool ok = false;
        const int size = text.trimmed().toInt(&ok);
        // Partial or invalid entries are ignored, and the last valid size stays.
        if (!ok || size <= 0) return;
        editor_.setFontSize(size);
        render();
    });
    connect(editColour, &QPushButton::clicked, this, &CLogoDlg::showColour);
    connect(textAlpha_, &QSlider::valueChanged, this, [this](int value) {
        editor_.setTextAlpha(value);
        render();
    });
    connect(clearText, &QPushButton::clicked, this, [this] { text_->clear(); });
    // The music path only goes to the editor; it does not change the picture, so nothing is
    // redrawn.
    connect(music_, &QLineEdit::textChanged, this, [this](const QString& text) { editor_.music = utf8(text); });
    connect(browseMusic, &QToolButton::clicked, this, &CLogoDlg::browseMusic);
    connect(clearMusic, &QPushButton::clicked, this, [this] { music_->clear(); });
    return column;
}

// Empty unless the status line is shown.
QString CLogoDlg::logoStatus() const { return status_->isVisible() ? status_->text() : QString(); }

// A running fetch is cancelled and moved to retired_ rather than destroyed. When setAddress
// returns false, the pause timer starts again, so a download begins kAddressPauseMs after the last
// keystroke.
void CLogoDlg::addressChanged() {
    addressPause_->stop();
    if (fetch_) {
        fetch_->cancel();
        retired_.push_back(std::move(fetch_));
    }
    status_->hide();
    if (!editor_.setAddress(utf8(address_->text()))) addressPause_->start();
    render();
}

void CLogoDlg::startDownload() {
    const std::string address = editor_.pendingRemoteAddress();
    if (address.empty()) return;
    // Retired fetches that have finished are dropped here; the others stay until they finish or
    // the dialog is destroyed.
    std::erase_if(retired_, [](const auto& old) { return old->finished(); });
    // Each download gets a new request number and its own file from the editor, so an older
    // transfer cannot overwrite the newer one's file.
    const uint64_t request = ++request_;
    const std::string file = editor_.downloadFileFor(request);
    // The images folder is created before the fetch writes into it.
    rotalux::Settings::ensureDirectory(settings_.imagesFolder());
    status_->setText(text(label::kDownloading));
    status_->setStyleSheet(QString());
    status_->show();
    // The result comes back on the user-interface thread; a dialog that is gone has
    // cancelled the transfer and joined the thread first.
    fetch_ = std::make_unique<LogoFetch>(address, file, download_, [this, request, address, file](const DownloadResult& r) {
        QMetaObject::invokeMethod(
            this, [this, request, address, file, r] { downloadFinished(request, address, file, r); },
            Qt::QueuedConnection);
    });
}

void CLogoDlg::downloadFinished(uint64_t request, const std::string& address, const std::string& file,
                                const DownloadResult& result) {
    // A stale result is still handed to the editor, but it leaves fetch_ and the status line
    // alone.
    if (request != request_) {
        editor_.remoteLogoArrived(address, result.ok() ? file : std::string());
        return;
    }
    if (fetch_) retired_.push_back(std::move(fetch_));
    const bool loaded = editor_.remoteLogoArrived(address, result.ok() ? file : std::string());
    status_->setStyleSheet(QStringLiteral("color: #c00000"));
    if (!result.ok()) {
        status_->setText(qstr(logoDownloadFailureText(address, result)));
        status_->show();
    } else if (!loaded) {
        // A transfer that succeeds but yields a file the editor cannot load is reported with the
        // server's status and "no picture".
        status_->setText(qstr(logoDownloadFailureText(address, {DownloadError::none, result.status, "no picture"})));
        status_->show();
    } else {
        status_->hide();
    }
    render();
}

void CLogoDlg::render() {
    // The composite is cached in image_ so that paintEvent only draws it and does not compose it
    // again.
    image_ = toQImage(editor_.composite());
    preview_->update();
    strip_->update();
    previous_->setEnabled(editor_.selectedIndex() > 0);
    // The arrows are enabled only when a neighbouring key frame exists.
    next_->setEnabled(editor_.selectedIndex() + 1 < static_cast<int>(editor_.keyFrameCount()));
}

void CLogoDlg::setTextColour(uint32_t windowsValue) {
    editor_.setTextColour(windowsValue);
    QPalette palette = swatch_->palette();
    palette.setColor(QPalette::Window, fromWindowsValue(windowsValue));
    swatch_->setPalette(palette);
    render();
}

void CLogoDlg::selectKeyFrame(int index) {
    // Out-of-range indices come from the arrow buttons at either end and are ignored.
    if (index < 0 || index >= static_cast<int>(editor_.keyFrameCount())) return;
    editor_.selectKeyFrame(index);
    // Scrolls only when the selection leaves the visible range, and the selection then becomes the
    // first thumbnail. For example, with 4 visible from 0, selecting 5 scrolls to 5.
    if (index < scroll_->value() || index >= scroll_->value() + strip_->visibleCount()) scroll_->setValue(index);
    render();
}

void CLogoDlg::previewPressed(QPoint p) {
    editor_.press({p.x(), p.y()});
    render();
}

void CLogoDlg::previewMoved(QPoint p, bool buttonDown) {
    // A drag moves the item only when the editor started dragging on the press. Otherwise the move
    // only updates the hover, which needs a repaint but no new composite.
    if (buttonDown && editor_.dragging()) {
        editor_.drag({p.x(), p.y()});
        render();
    } else {
        editor_.hover({p.x(), p.y()});
        preview_->update();
    }
}

void CLogoDlg::previewReleased(QPoint p) {
    editor_.release({p.x(), p.y()});
    render();
}

void CLogoDlg::showColour() {
    // QColorDialog returns an invalid colour when it is cancelled, and the colour is then left
    // unchanged.
    const QColor chosen = QColorDialog::getColor(fromWindowsValue(editor_.overlay().textColourValue()), this);
    if (chosen.isValid()) setTextColour(toWindowsValue(chosen));
}

void CLogoDlg::browseLogo() {
    const QString path = QFileDialog::getOpenFileName(
        this, publish_ui::text(kOpenTitle), QString(),
        text(label::kPictureFilter));
    if (!path.isEmpty()) address_->setText(path);
}

void CLogoDlg::browseMusic() {
    const QString path = QFileDialog::getOpenFileName(this, publish_ui::text(kOpenTitle), QString(),
                                                      text(label::kMusicFilter));
    if (!path.isEmpty()) music_->setText(path);
}

void CLogoDlg::accept() {
    // When confirmation is needed and the answer is no, the dialog stays open and nothing is
    // saved.
    if (editor_.needsLogoConfirmation() && !services_.messages().askYesNo(this, qstr(editor_.logoConfirmationText())))
        return;
    editor_.save();
    QDialog::accept();
}

bool showLogoDialog(QWidget* parent, const std::vector<KeyFrame*>& keyFrames, int32_t width, int32_t height,
                    int32_t thumbnailWidth, int32_t thumbnailHeight) {
    // Uses the global settings and no message service, so the dialog is built with the default
    // services.
    CLogoDlg dialog(rotalux::Settings::instance(), keyFrames, width, height, thumbnailWidth, thumbnailHeight, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace Vortiq
