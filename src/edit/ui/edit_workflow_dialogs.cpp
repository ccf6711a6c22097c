/*
 * Runs the main window's editing workflows as modal dialogs: snapshots, the choice of the last
 * frame, the four picture edits and the start position. Each free run*Dialog function builds its
 * dialog on the stack, blocks in exec() and folds the result into an EditDialogOutcome. Only the
 * crop and rotate runners ever report a picture size. editPictures picks a runner from the
 * PictureEdit value and passes only that size back, so its caller cannot tell a cancelled edit
 * from an accepted one that changed no size.
 */
#include "edit/ui/edit_workflow_dialogs.h"

#include "capture/key_frame_source.h"
#include "capture/sequence.h"
#include "edit/ui/edit_dlg.h"
#include "edit/ui/edit_dlg_base.h"
#include "edit/ui/erase_background_dlg.h"
#include "edit/ui/frame_dialogs.h"

void CEditWorkflow::productSnapshots(Vortiq::Animation& animation, QWidget* parent) {
    CSnapshotDlg dialog(animation, nullptr, parent);
    dialog.exec();
}

void CEditWorkflow::chooseLastFrame(Vortiq::Sequence& root, QWidget* parent) {
    // The source wraps the root sequence's key frames and stays in scope until exec() returns, so
    // the dialog can read frames from it for as long as it is open.
    const Vortiq::ArrayKeyFrameSource keyFrames(root.keyFrames);
    // The sequence's trigger type becomes the dialog's direction; a value of 2 makes a rightward
    // drag on the preview step forward.
    CPreviewDlg dialog(keyFrames, root.triggerType, parent);
    dialog.exec();
}

std::optional<rotalux::ImageSize> CEditWorkflow::editPictures(PictureEdit edit, std::vector<Vortiq::KeyFrame*> keyFrames,
                                                             rotalux::Settings& settings, QWidget* parent) {
    switch (edit) {
        case PictureEdit::adjust: return runAdjustDialog(std::move(keyFrames), parent).pictureSize;
        case PictureEdit::eraseBackground:
            return runEraseBackgroundDialog(std::move(keyFrames), settings, parent).pictureSize;
        case PictureEdit::crop: return runCropDialog(std::move(keyFrames), parent).pictureSize;
        case PictureEdit::rotate: return runRotateDialog(std::move(keyFrames), parent).pictureSize;
    }
    // Reached only when edit holds a value outside the four enumerators.
    return std::nullopt;
}

void CEditWorkflow::chooseStartPosition(std::vector<Vortiq::KeyFrame*>& rootKeyFrames, QWidget* parent) {
    runStartPositionDialog(rootKeyFrames, parent);
}

EditDialogOutcome runAdjustDialog(std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* parent) {
    CEditDlg dialog(std::move(keyFrames), nullptr, parent);
    // Adjusting changes no picture size, so only the acceptance is reported.
    return {dialog.exec() == QDialog::Accepted, std::nullopt};
}

EditDialogOutcome runEraseBackgroundDialog(std::vector<Vortiq::KeyFrame*> keyFrames, rotalux::Settings& settings,
                                           QWidget* parent) {
    CEraseBackgroundDlg dialog(std::move(keyFrames), settings, nullptr, parent);
    return {dialog.exec() == QDialog::Accepted, std::nullopt};
}

EditDialogOutcome runCropDialog(std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* parent) {
    CCropDlg dialog(std::move(keyFrames), nullptr, parent);
    // A cancel yields the default outcome: not accepted and no size.
    if (dialog.exec() != QDialog::Accepted) return {};
    Vortiq::CropRect fitted;
    // The dialog's rectangle is fitted to the session's picture size; if fitting fails, the edit
    // still counts as accepted but no new size is reported.
    if (!Vortiq::fitCropRect(dialog.rect(), dialog.session().pictureSize(), fitted, nullptr)) return {true, std::nullopt};
    return {true, rotalux::ImageSize{fitted.width(), fitted.height()}};
}

EditDialogOutcome runRotateDialog(std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* parent) {
    CRotateDlg dialog(std::move(keyFrames), nullptr, parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    // The size after rotating or flipping, for example 480x640 after a quarter turn of a 640x480
    // picture.
    return {true, dialog.currentSize()};
}

EditDialogOutcome runStartPositionDialog(std::vector<Vortiq::KeyFrame*>& rootKeyFrames, QWidget* parent) {
    // The vector is passed by reference so that the dialog works on the caller's own list.
    CChooseStartPosDlg dialog(rootKeyFrames, nullptr, parent);
    return {dialog.exec() == QDialog::Accepted, std::nullopt};
}
