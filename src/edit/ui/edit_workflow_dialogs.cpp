#include "edit/ui/edit_workflow_dialogs.h"

#include "capture/key_frame_source.h"
#include "capture/sequence.h"
#include "edit/ui/frame_dialogs.h"

void CEditWorkflow::productSnapshots(Vortiq::Animation& animation, QWidget* parent) {
    CSnapshotDlg dialog(animation, nullptr, parent);
    dialog.exec();
}

void CEditWorkflow::chooseLastFrame(Vortiq::Sequence& root, QWidget* parent) {
    const Vortiq::ArrayKeyFrameSource keyFrames(root.keyFrames);
    CPreviewDlg dialog(keyFrames, root.triggerType, parent);
    dialog.exec();
}
