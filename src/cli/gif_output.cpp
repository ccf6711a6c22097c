/*
 * Wraps saveGif as a publish's GIF export. The callback saves the root sequence to the request's
 * path and copies the size-limit results and any error into the caller's GifOutcome.
 */
#include "cli/gif_output.h"

#include "publish/size_limit.h"

namespace rotalux::cli {

Vortiq::OutputExport gifExport(Settings& settings, GifOutcome& outcome) {
    return [&settings, &outcome](const Vortiq::SaveRequest& request, Vortiq::Animation& animation) {
        Vortiq::Sequence* root = animation.root();
        if (root == nullptr) {
            outcome.error = "there is no root sequence to publish";
            return false;
        }
        const Vortiq::GifSaveResult saved =
            Vortiq::saveGif(settings, *root, request.outputPath, [&outcome](int32_t rootFrames) {
                outcome.lastPass.store(rootFrames, std::memory_order_release);
            });
        outcome.rootFrames = saved.limit.rootFrames;
        outcome.bytes = saved.limit.fileSize;
        outcome.passes = saved.limit.passes;
        if (!saved.ok) outcome.error = !saved.error.empty() ? saved.error : saved.limit.message;
        return saved.ok;
    };
}

}  // namespace rotalux::cli
