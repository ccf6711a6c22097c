#include "app/save_progress_dlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/dialog_widgets.h"
#include "ui/qt_text.h"

namespace {

// The save thread is looked at this often: the bar moves and the size-limit caption shows
// without delay, and the window's own events are handled in between.
constexpr int kPollMs = 50;

}  // namespace

CSaveProgressDlg::CSaveProgressDlg(Vortiq::Publication& publication, const QString& caption, QWidget* parent)
    : QDialog(parent), publication_(publication) {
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
    connect(timer_, &QTimer::timeout, this, &CSaveProgressDlg::poll);
}

QString CSaveProgressDlg::caption() const { return caption_->text(); }
int CSaveProgressDlg::position() const { return bar_->value(); }

void CSaveProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    if (!publication_.start()) {
        errorText_ = QStringLiteral("a save is already running");
        QTimer::singleShot(0, this, [this] { finish(kResultFailure); });
        return;
    }
    timer_->start();
}

void CSaveProgressDlg::poll() {
    const Vortiq::SaveTick tick = publication_.poll();
    if (const int32_t pass = publication_.sizeLimitPass(); pass != passShown_) {
        passShown_ = pass;
        caption_->setText(stringText(155));
    }
    bar_->setValue(tick.position);
    if (tick.state == Vortiq::SaveState::running) return;
    if (tick.state == Vortiq::SaveState::failed) {
        errorText_ = qs(publication_.failure().message);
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
