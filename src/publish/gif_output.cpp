/*
 * Wraps the GIF save as the save dispatch's GIF export. The returned callable saves the
 * animation's root sequence, then copies the save's frame count, size, passes and logo warning
 * into the caller's GifOutcome, and reports each pass's root frame count through lastPass.
 */
#include "publish/gif_output.h"

#include "publish/size_limit.h"

namespace Vortiq {

OutputExport gifExport(rotalux::Settings& settings, GifOutcome& outcome, DownloadOptions logoDownload) {
    // Settings and outcome are captured by reference, so both must outlive every call of the
    // export.
    return [&settings, &outcome, logoDownload](const SaveRequest& request, Animation& animation) {
        Sequence* root = animation.root();
        if (root == nullptr) {
            outcome.error = "there is no root sequence to publish";
            return false;
        }
        const GifSaveResult saved =
            saveGif(
                settings, *root, request.outputPath,
                [&outcome](int32_t rootFrames) { outcome.lastPass.store(rootFrames, std::memory_order_release); },
                logoDownload);
        outcome.logoWarning = saved.logoWarning;
        outcome.rootFrames = saved.limit.rootFrames;
        outcome.bytes = saved.limit.fileSize;
        outcome.passes = saved.limit.passes;
        outcome.limitTooSmall = saved.limit.outcome == SizeLimitOutcome::limitTooSmall;
        if (!saved.ok) outcome.error = !saved.error.empty() ? saved.error : saved.limit.message;
        return saved.ok;
    };
}

}  // namespace Vortiq
