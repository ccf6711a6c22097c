// The main window's branch commands: insert a branch, record one again, delete a branch or
// the root turn.

#include <QTreeWidget>

#include <optional>

#include "app/sequence_dlg.h"
#include "app/vortiq_dlg.h"
#include "capture/key_frame.h"
#include "capture/system.h"
#include "capture/video_source.h"
#include "core/string_table.h"
#include "ui/dialog_services.h"
#include "ui/qt_message_sink.h"
#include "ui/qt_text.h"

namespace {

QString text(int number) { return qs(rotalux::loadString(number)); }

// The editor's message boxes go where the window's go (a script in tests).
class WindowMessages final : public MessagePresenter {
public:
    explicit WindowMessages(CVortiqDlg::Prompts& prompts) : prompts_(prompts) {}
    void warn(QWidget*, const QString& text) override { prompts_.warn(text); }
    void inform(QWidget*, const QString& text) override { prompts_.inform(text); }

private:
    CVortiqDlg::Prompts& prompts_;
};

constexpr int kNotRecordedYet = 184;
constexpr int kDeleteRoot = 185;
constexpr int kDeleteBranch = 186;

}  // namespace

void CVortiqDlg::insertBranch() {
    engine_->pause();
    const Vortiq::Sequence* root = engine_->animation().root();
    const bool recorded = root != nullptr && !root->keyFrames.empty();
    engine_->resume();
    if (!recorded) return warn(text(kNotRecordedYet));
    editBranch(nullptr);
}

void CVortiqDlg::editBranch(Vortiq::Sequence* again) {
    suspendPainting();
    engine_->pause();
    engineMayRecord_ = false;
    Vortiq::Sequence* made = nullptr;
    int result = QDialog::Rejected;
    std::optional<intptr_t> sourceFailure;
    {
        std::optional<WindowMessages> messages;
        if (prompts_ != nullptr) messages.emplace(*prompts_);
        CSequenceDlg editor(*engine_, source_.get(), settings_, this, layout_.previewWidth, layout_.previewHeight,
                            messages ? &*messages : nullptr);
        if (again != nullptr) editor.beginAgain(*again);
        else editor.beginNew();
        result = runBranchEditor ? runBranchEditor(editor) : editor.exec();
        made = editor.wizard().shownSequence();
        if (editor.wizard().sourceFailed()) sourceFailure = editor.wizard().sourceOutcome();
    }
    engine_->pause();
    Vortiq::Sequence* selected = again != nullptr ? again : engine_->animation().root();
    if (result == QDialog::Accepted && made != nullptr) selected = made;
    if (!engine_->animation().contains(selected)) selected = engine_->animation().root();
    rebuildTree();
    resumePainting();
    if (source_) {
        engine_->setOwner(sink_.get());
        source_->setViewer(sink_.get());
        source_->setViewerReady();
    }
    selectSequence(selected);
    // The source failed while the editor recorded: the editor has said why; the window now
    // goes on as after any source failure (what is recorded stays until the user says so).
    if (sourceFailure) onSourceFailed(*sourceFailure, false);
}

void CVortiqDlg::deleteBranch() {
    engine_->pause();
    Vortiq::Sequence* sequence = logic_.currentSequence();
    if (sequence == nullptr || !engine_->animation().contains(sequence)) return engine_->resume();
    const bool branch = sequence->parentKeyFrame != nullptr;
    const QString question = branch ? qs(rotalux::loadString(kDeleteBranch, sequence->name)) : text(kDeleteRoot);
    if (ask(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return engine_->resume();
    suspendPainting();
    engineMayRecord_ = false;
    if (branch) {
        Vortiq::Sequence* root = engine_->animation().root();
        engine_->deleteSequence(*sequence);
        rebuildTree();
        resumePainting();
        selectSequence(root);
        return;
    }
    // The root: everything recorded goes and a new product animation starts.
    logic_.enterReady();
    updateControls();
    redraw();
    clearAnimationView();
    engine_->requestNewSequence();
}
