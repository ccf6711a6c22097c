// The main window's saving: Save, the validation of the sequences, the save dialog flow
// (settings, progress with the GIF size loop, confirmation), the question whether to save
// a changed animation, the dialog after a recorded turn and the save after an import.
//
// A save that did not happen returns false wherever a caller would otherwise go on and
// drop the animation (closing, New, a new source): only a finished save or the user's own
// choice lets the working animation go.

#include "app/build_complete_dlg.h"
#include "app/save_progress_dlg.h"
#include "app/save_settings_dlg.h"
#include "app/vortiq_dlg.h"
#include "capture/sequence.h"
#include "capture/system.h"
#include "capture/video_source.h"
#include "core/settings.h"
#include "publish/publisher.h"
#include "publish/root_frame_selection.h"
#include "publish/sequence_validation.h"
#include "publish/ui/logo_dlg.h"
#include "publish/ui/save_ok_dlg.h"
#include "ui/qt_text.h"

using rotalux::CaptureState;
using Vortiq::SaveSettingsLogic;

namespace {

// completePictures(): a photo could not be downloaded (else they are still on their way).
constexpr int kPicturesFailed = 1;
// "从相机下载照片出错..." (no card, or RAW photos) and "正在从相机中下载照片，请稍后再保存。"
constexpr int kDownloadFailedText = 193;
constexpr int kPhotosStillArrivingText = 281;

int32_t snapshotCount(const Vortiq::Animation& animation) {
    int32_t count = 0;
    for (const auto& snapshot : animation.snapshots()) count += !snapshot->deleted;
    return count;
}

}  // namespace

int ModalSaveDialogs::runSaveSettings(CSaveSettingsDlg& dialog) { return dialog.exec(); }
void ModalSaveDialogs::runProgress(CSaveProgressDlg& dialog) { dialog.exec(); }
bool ModalSaveDialogs::runBuildComplete(CBuildCompleteDlg& dialog) { return dialog.exec() == QDialog::Accepted; }
void ModalSaveDialogs::confirmSave(QWidget* parent, const Vortiq::SaveConfirmation& info) {
    Vortiq::showSaveConfirmation(parent, info);
}

void CVortiqDlg::save() {
    if (logic_.state() == CaptureState::NoAnimation) return;
    // An imported animation has no source and is saved all the same.
    if (!source_ && engine_->animation().keyFrames().empty() && engine_->animation().snapshots().empty()) return;
    saveAnimation();
    engine_->resume();
}

bool CVortiqDlg::saveBeforeLeaving() {
    const bool saved = saveAnimation();
    engine_->resume();
    return saved;
}

bool CVortiqDlg::saveAnimation() {
    if (!confirmStopping()) return false;
    engine_->pause();
    if (!validateSequences()) return false;
    int32_t width = frameWidth_;
    int32_t height = frameHeight_;
    if (source_) {
        if (!completeSourcePictures()) return false;
        // In photo recording the key frames are the camera's photos, larger than its live view.
        if (const auto [w, h] = source_->frameSize(); w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }
    return saveDialogFlow(width, height);
}

bool CVortiqDlg::completeSourcePictures() {
    const bool camera = source_->deviceId() == Vortiq::VideoSource::kCanonDeviceId ||
                        source_->deviceId() == Vortiq::VideoSource::kNikonDeviceId;
    int pictures = 0;
    if (!camera || source_->keyFrameMode() != 1) {
        pictures = source_->completePictures();  // nothing to download: answered at once
    } else {
        // An engine that has let go of the camera met its failure before the save paused it:
        // its message is on the way and answers it, and must not close the camera under a
        // download.
        if (engine_->source() != source_.get()) return false;
        // A camera's photos come over its cable, many megabytes each: downloaded on a thread
        // of their own while the window goes on painting, as the rest of the save does.
        CSaveProgressDlg download(*source_, stringText(152), this);
        saveDialogs_->runProgress(download);
        if (download.resultCode() == CSaveProgressDlg::kResultSourceFailed) {
            sourceFailedDuringSave();
            return false;
        }
        pictures = download.picturesResult();
    }
    if (pictures == 0) return true;
    // The source keeps both its lists: a later save downloads what has arrived by then.
    warn(stringText(pictures == kPicturesFailed ? kDownloadFailedText : kPhotosStillArrivingText));
    return false;
}

void CVortiqDlg::sourceFailedDuringSave() {
    // An engine that met the failure first has let go of the source, and its message is
    // on the way.
    if (engine_->source() != source_.get()) return;
    // Let go of the source now, so the engine cannot report the same failure a second time
    // when it runs again after the save.
    engine_->attachSource(nullptr);
    QMetaObject::invokeMethod(this, [this] { onSourceFailed(0); }, Qt::QueuedConnection);
}

bool CVortiqDlg::validateSequences() {
    const auto problem = Vortiq::findUnsavableSequence(engine_->animation());
    if (!problem) return true;
    selectTreeItem(problem->sequence);
    warn(qs(problem->message));
    return false;
}

bool CVortiqDlg::saveDialogFlow(int32_t frameWidth, int32_t frameHeight) {
    Vortiq::Animation& animation = engine_->animation();
    Vortiq::Sequence* root = animation.root();
    if (root == nullptr) return false;
    CSaveSettingsDlg dialog(settings_, *root, {frameWidth, frameHeight}, this);
    dialog.logic().setSnapshotCount(snapshotCount(animation));
    dialog.setPrompts(
        [this](const QString& question) {
            return ask(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
        },
        [this](const QString& text) { warn(text); });
    dialog.setEditHook(imageEditHook_);
    const int exitCode = saveDialogs_->runSaveSettings(dialog);
    if (exitCode == SaveSettingsLogic::kBack) return true;
    if (exitCode != SaveSettingsLogic::kOk) return settings_.inputType() == 2;
    const Vortiq::PublishTarget target = dialog.logic().target();
    if (target.type != Vortiq::SaveType::gif && !validateSequences()) return false;

    // The dialog asked about every existing output; the GIF's size loop runs inside the save.
    Vortiq::Publication publication(settings_, animation, target, dialog.logic().values());
    if (const auto refused = publication.prepare(true)) {
        warn(qs(refused->message));
        return false;
    }
    CSaveProgressDlg progress(publication, stringText(152), this);
    saveDialogs_->runProgress(progress);
    switch (progress.resultCode()) {
        case CSaveProgressDlg::kResultSuccess: break;
        case CSaveProgressDlg::kResultSourceFailed: sourceFailedDuringSave(); return false;
        default:
            warn(publication.sizeLimitTooSmall() ? stringText(154) : progress.errorText());
            return false;
    }
    engine_->setModified(false);
    // Saved, but without something it was asked to carry (a logo that did not load).
    for (const std::string& warning : publication.report().warnings) warn(qs(warning));
    confirmSaved(static_cast<int>(target.type), target.path);
    return true;
}

namespace {

// A key frame's branches, depth first, without the frames marked deleted.
void appendBranches(const Vortiq::KeyFrame& keyFrame, std::vector<Vortiq::KeyFrame*>& list) {
    for (const Vortiq::Sequence* branch : keyFrame.subSequences) {
        if (branch->deleted) continue;
        for (Vortiq::KeyFrame* frame : branch->outputKeyFrames()) {
            list.push_back(frame);
            appendBranches(*frame, list);
        }
    }
}

// What a save with rootFrames root key frames publishes: those root frames, spaced as the
// save will choose them, each followed by its branches, then the snapshots. A count the
// save would refuse edits every root frame.
std::vector<Vortiq::KeyFrame*> exportKeyFrames(const Vortiq::Animation& animation, int32_t rootFrames) {
    std::vector<Vortiq::KeyFrame*> list;
    if (const Vortiq::Sequence* root = animation.root()) {
        const std::vector<Vortiq::KeyFrame*> candidates = root->outputKeyFrames();
        const auto count = static_cast<int32_t>(candidates.size());
        std::vector<int32_t> positions;
        if (rootFrames >= 1 && rootFrames <= count) positions = Vortiq::evenlySpacedPositions(count, rootFrames);
        else
            for (int32_t i = 0; i < count; ++i) positions.push_back(i);
        for (const int32_t i : positions) {
            list.push_back(candidates[size_t(i)]);
            appendBranches(*candidates[size_t(i)], list);
        }
    }
    for (const auto& snapshot : animation.snapshots())
        if (!snapshot->deleted) list.push_back(snapshot.get());
    return list;
}

}  // namespace

std::optional<Vortiq::PictureSize> CVortiqDlg::editForSave(int buttonId, CSaveSettingsDlg& dialog) {
    Vortiq::Animation& animation = engine_->animation();
    Vortiq::Sequence* root = animation.root();
    if (root == nullptr || editWorkflow_ == nullptr) return std::nullopt;
    if (buttonId == CSaveSettingsDlg::kStartPosition) {
        editWorkflow_->chooseStartPosition(root->keyFrames, &dialog);
        return std::nullopt;
    }
    std::vector<Vortiq::KeyFrame*> keyFrames = exportKeyFrames(animation, dialog.logic().rootFrames());
    if (keyFrames.empty()) return std::nullopt;
    using Edit = EditWorkflow::PictureEdit;
    std::optional<Edit> edit;
    switch (buttonId) {
        case CSaveSettingsDlg::kLogo:
            Vortiq::showLogoDialog(&dialog, keyFrames, dialog.logic().width(), dialog.logic().height(),
                                   layout_.thumbWidth, layout_.thumbHeight);
            return std::nullopt;
        case CSaveSettingsDlg::kAdjust: edit = Edit::adjust; break;
        case CSaveSettingsDlg::kEraseBackground: edit = Edit::eraseBackground; break;
        case CSaveSettingsDlg::kCrop: edit = Edit::crop; break;
        case CSaveSettingsDlg::kRotate: edit = Edit::rotate; break;
        default: return std::nullopt;
    }
    const auto size = editWorkflow_->editPictures(*edit, std::move(keyFrames), settings_, &dialog);
    if (!size) return std::nullopt;
    return Vortiq::PictureSize{size->width, size->height};
}

void CVortiqDlg::confirmSaved(int type, const std::string& outputPath) {
    saveDialogs_->confirmSave(
        this, Vortiq::SaveConfirmation::forSave(settings_, static_cast<Vortiq::SaveType>(type), outputPath));
}

bool CVortiqDlg::saveImportedAnimation() {
    const Vortiq::PictureSize size = Vortiq::firstPictureSize(engine_->animation());
    return saveDialogFlow(size.width, size.height);
}

void CVortiqDlg::afterRecordedTurn() {
    Vortiq::Sequence* root = engine_->animation().root();
    if (root == nullptr || root->keyFrames.empty()) return;
    CBuildCompleteDlg dialog(settings_, this);
    if (!saveDialogs_->runBuildComplete(dialog)) return;
    engine_->pause();
    root->triggerType = dialog.direction();
    if (logic_.currentSequence() == root) applyComboMode();
    engine_->resume();
    if (dialog.nextStep() == CBuildCompleteDlg::kNextInsertBranch) {
        insertBranch();
    } else if (dialog.nextStep() == CBuildCompleteDlg::kNextSave && logic_.state() != CaptureState::NoAnimation &&
               source_) {
        save();
    }
}
