// The main capture window's frame source workflows over the source selection dialogs:
// the choice at start-up and after a source failure, the "< 上一步" button, and showing an
// imported animation.

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include "app/vortiq_dlg.h"
#include "ui/qt_message_sink.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "capture/system.h"
#include "capture/video_source.h"
#include "codecs/picture_codecs.h"
#include "core/string_table.h"
#include "ui/qt_text.h"

namespace {


}  // namespace

void CVortiqDlg::chooseSourceWithWorkflow() {
    SourceWorkflow::ImportSteps steps;
    if (editWorkflow_ != nullptr) steps.removeExtraFrames = [this] { removeExtraFrames(); };
    steps.saveImported = [this] { return saveImportedAnimation(); };
    SourceWorkflow::Choice choice = sourceWorkflow_->chooseFrameSource(*engine_, sink_.get(), this, steps);
    source_ = std::move(choice.source);
    if (choice.outcome == SourceWorkflow::Outcome::imported) showImportedAnimation();
    if (choice.outcome != SourceWorkflow::Outcome::cancelled) return;
    sourceChoiceCancelled_ = true;
    // At start-up the program ends before its window shows; later (after a source failure,
    // when the user was already asked to save) the running program ends.
    if (isVisible()) QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void CVortiqDlg::previousStep() {
    if (sourceWorkflow_ == nullptr || !confirmStopping()) return;
    suspendPainting();
    SourceWorkflow::Choice choice = sourceWorkflow_->previousStep(*engine_, sink_.get(), source_.get(), this, {});
    if (choice.outcome == SourceWorkflow::Outcome::imported) {
        closeSource();
        resumePainting();
        showImportedAnimation();
        return;
    }
    const bool replaced = choice.outcome == SourceWorkflow::Outcome::camera && choice.source != nullptr;
    if (replaced) {
        engine_->pause();
        if (keyFrameCountWhilePaused() > 0) inform(stringText(158));
        closeSource();
        source_ = std::move(choice.source);
    }
    resumePainting();
    // Cancelled or unchanged: the old source goes back to the engine as it was.
    attachSource();
    if (replaced && source_) {
        logic_.enterReady();
        updateControls();
        redraw();
        clearAnimationView();
        engine_->requestNewSequence();
    }
}

void CVortiqDlg::deviceSettings() {
    if (!source_ || !confirmStopping()) return;
    suspendPainting();
    if (source_->deviceId() == Vortiq::VideoSource::kCanonDeviceId) {
        // The camera's settings take the camera from the engine and close it; it is opened
        // again afterwards, and a camera set up anew starts a new animation.
        engine_->pause();
        engine_->attachSource(nullptr);
        const std::string text = source_->showDeviceSettings();
        if (!text.empty()) inform(QString::fromStdString(text));
        bool reopened = false;
        if (!source_->isReady()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            reopened = source_->open();
            QApplication::restoreOverrideCursor();
        }
        if (reopened && keyFrameCountWhilePaused() > 0) inform(stringText(158));
        attachSource();
        if (reopened) {
            logic_.enterReady();
            updateControls();
            redraw();
            clearAnimationView();
            engine_->requestNewSequence();
        }
    } else if (source_->isReady()) {
        source_->showDeviceSettings();
    }
    resumePainting();
    engine_->resume();
}

void CVortiqDlg::showImportedAnimation() {
    // The engine is paused with the imported model and without a source.
    Vortiq::Sequence* root = engine_->animation().root();
    if (root == nullptr) return;
    rotalux::RgbImage first;
    if (!root->keyFrames.empty() && rotalux::codecs::loadPicture(root->keyFrames.front()->currentPicturePath(), first))
        recomputeLayout(first.width, first.height);
    logic_.enterReady();
    rebuildTree();
    selectSequence(root);
    updateControls();
    redraw();
}

void CVortiqDlg::keepAnimationWithoutSource() {
    engine_->pause();
    showImportedAnimation();
}

void CVortiqDlg::inform(const QString& text) {
    if (prompts_ != nullptr) return prompts_->inform(text);
    QMessageBox::information(this, stringText(rotalux::kMessageBoxCaption), text);
}
