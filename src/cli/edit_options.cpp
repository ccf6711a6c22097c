/*
 * Connects the command line's picture edits to the shared edit plan. applyCommandEdits runs the
 * plan over the animation and turns its step reports and any failure into reporter calls.
 * editedPictureSize reads the first root picture back to learn the size those edits produced.
 */
#include "cli/edit_options.h"

#include "cli/event_reporters.h"
#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "codecs/picture_codecs.h"
#include "edit/edit_plan.h"

namespace rotalux::cli {

bool applyCommandEdits(const CommandOptions& options, Vortiq::Animation& animation, Settings& settings,
                       CommandReporter& reporter) {
    if (options.edits.empty()) return true;
    std::string error;
    if (Vortiq::applyEditPlan(options.edits, animation, settings,
                              [&](const Vortiq::EditStepReport& report) { reporter.onEdited(report); }, &error))
        return true;
    reporter.onError("cannot edit the pictures: " + error);
    return false;
}

std::optional<PictureSize> editedPictureSize(const CommandOptions& options, const Vortiq::Animation& animation) {
    // Only a crop or quarter turns are taken to change the size; with neither, no picture file is
    // read.
    if (!options.edits.crop && options.edits.turns.empty()) return std::nullopt;
    const Vortiq::Sequence* root = animation.root();
    if (root == nullptr || root->keyFrames.empty()) return std::nullopt;
    RgbImage picture;
    // Measures the stored picture rather than computing the size from the crop rectangle and
    // turns.
    if (!codecs::loadPicture(root->keyFrames.front()->currentPicturePath(), picture)) return std::nullopt;
    return PictureSize{picture.width, picture.height};
}

}  // namespace rotalux::cli
