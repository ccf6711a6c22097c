#include "app/save_progress_dlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "capture/video_source.h"
#include "ui/dialog_widgets.h"
#include "ui/qt_text.h"

namespace {

// The save thread is looked at this often: the bar moves and the size-limit caption shows
// without delay, and the window's own events are handled in between.
constexpr int kPollMs = 50;
// completePictures(): a photo could not be downloaded.
constexpr int kPicturesFailed = 1;

}  // namespace

CSaveProgressDlg::CSaveProgressDlg(Vortiq::Publication& publication, const QString& caption, QWidget* parent)
    : QDialog(parent), publication_(&publication) {
    build(caption);
    connect(timer_, &QTimer::timeout, this, &CSaveProgressDlg::poll);
}

CSaveProgressDlg::CSaveProgressDlg(Vortiq::VideoSource& source, const QString& caption, QWidget* parent)
    : QDialog(parent), source_(&source) {
    build(caption);
    bar_->setRange(0, 0);  // how long a camera takes is not known: a busy bar
    connect(timer_, &QTimer::timeout, this, &CSaveProgressDlg::pollDownload);
}

CSaveProgressDlg::~CSaveProgressDlg() {
    if (download_.joinable()) download_.join();
}

void CSaveProgressDlg::build(const QString& caption) {
    setWindowTitle(stringText(rotalux::kMessageBoxCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel(caption, this);
    bar_ = named(new QProgressBar(this), kProgressBar);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setMinimumWidth(360);
    layout->addWidget(caption_);
    layout->addWidget(bar_);
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
}

QString CSaveProgressDlg::caption() const { return caption_->text(); }
int CSaveProgressDlg::position() const { return bar_->value(); }

void CSaveProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    if (source_ != nullptr) {
        download_ = std::thread([this] {
            const int result = source_->completePictures();
            // A download that failed because the camera stopped answering is the source
            // failing, not a photo that is missing: the engine's own test tells them apart,
            // one more frame.
            sourceStopped_.store(result == kPicturesFailed && !source_->grabFrame());
            picturesResult_.store(result);
            downloaded_.store(true);
        });
        timer_->start();
        return;
    }
    if (!publication_->start()) {
        errorText_ = QStringLiteral("a save is already running");
        QTimer::singleShot(0, this, [this] { finish(kResultFailure); });
        return;
    }
    timer_->start();
}

void CSaveProgressDlg::pollDownload() {
    if (!downloaded_.load()) return;
    download_.join();
    if (sourceStopped_.load()) return finish(kResultSourceFailed);
    finish(picturesResult_.load() == 0 ? kResultSuccess : kResultFailure);
}

void CSaveProgressDlg::poll() {
    const Vortiq::SaveTick tick = publication_->poll();
    if (const int32_t pass = publication_->sizeLimitPass(); pass != passShown_) {
        passShown_ = pass;
        caption_->setText(stringText(155));
    }
    bar_->setValue(tick.position);
    if (tick.state == Vortiq::SaveState::running) return;
    if (tick.state == Vortiq::SaveState::failed) {
        errorText_ = qs(publication_->failure().message);
        finish(sourceFailed_ ? kResultSourceFailed : kResultFailure);
        return;
    }
    finish(kResultSuccess);
}

void CSaveProgressDlg::finish(int code) {
    if (finished_) return;
    finished_ = true;
    timer_->stop();
    resultCode_ = code;
    done(code == kResultSuccess ? QDialog::Accepted : QDialog::Rejected);
}

void CSaveProgressDlg::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter must not end a running save.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSaveProgressDlg::closeEvent(QCloseEvent* event) {
    if (!finished_) event->ignore();
}
