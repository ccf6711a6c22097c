#pragma once
// The main window's editing workflows over the snapshot and last-frame dialogs.

#include "app/edit_workflow.h"

class CEditWorkflow final : public EditWorkflow {
public:
    void productSnapshots(Vortiq::Animation& animation, QWidget* parent) override;
    void chooseLastFrame(Vortiq::Sequence& root, QWidget* parent) override;
    std::optional<rotalux::ImageSize> editPictures(PictureEdit edit, std::vector<Vortiq::KeyFrame*> keyFrames,
                                                   rotalux::Settings& settings, QWidget* parent) override;
    void chooseStartPosition(std::vector<Vortiq::KeyFrame*>& rootKeyFrames, QWidget* parent) override;
};

#include <optional>
#include <vector>

#include "core/frame_image.h"

namespace rotalux {
class Settings;
}
namespace Vortiq {
class KeyFrame;
}

// The buttons of the save settings dialog's "图像处理" group, each running its dialog on the
// key frames about to be published. The size is the pictures' size after a crop or a
// rotate/flip accepted with OK (for the box that keeps the width/height ratio); nullopt
// when the dialog was cancelled or changes no size.
struct EditDialogOutcome {
    bool accepted = false;
    std::optional<rotalux::ImageSize> pictureSize;
};
EditDialogOutcome runAdjustDialog(std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* parent);
EditDialogOutcome runEraseBackgroundDialog(std::vector<Vortiq::KeyFrame*> keyFrames, rotalux::Settings& settings,
                                           QWidget* parent);
EditDialogOutcome runCropDialog(std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* parent);
EditDialogOutcome runRotateDialog(std::vector<Vortiq::KeyFrame*> keyFrames, QWidget* parent);
// "选择起始位置...": on OK the root key frames are reordered in place.
EditDialogOutcome runStartPositionDialog(std::vector<Vortiq::KeyFrame*>& rootKeyFrames, QWidget* parent);
