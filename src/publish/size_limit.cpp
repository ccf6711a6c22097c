/*
 * Saves a GIF and, when the settings ask for it, brings it under a byte limit by saving again with
 * fewer root key frames. saveGif builds once, then gives limitFileSize two closures: one that
 * selects fewer root frames and rebuilds, one that reads the output file's size. limitFileSize
 * repeats those steps, taking each new count from reducedRootFrameCount, until the file fits, no
 * frame would be left, or a build fails. The GifOptions and the logo stamper are made once and
 * captured by reference, so every pass reuses them.
 */
#include "publish/size_limit.h"

#include <filesystem>
#include <system_error>

#include "core/settings.h"
#include "core/string_table.h"
#include "publish/gif_builder.h"
#include "publish/logo_overlay.h"
#include "publish/root_frame_selection.h"

namespace Vortiq {

namespace {

constexpr int kLimitTooSmallText = 154;
constexpr int64_t kDefaultMaxFileSize = 3145728;

}  // namespace

int32_t reducedRootFrameCount(int64_t limitBytes, int64_t fileSize, int32_t rootFrames) {
    // A non-positive input gives 0, which callers read as "the limit cannot be met"; it also keeps
    // the division below from dividing by zero.
    if (fileSize <= 0 || limitBytes <= 0 || rootFrames <= 0) return 0;
    // Integer arithmetic keeps the truncation exact (3 MB of 6 MB with 30 frames is 15).
    int64_t n = limitBytes * rootFrames / fileSize;
    // Makes every pass drop at least one frame, so the loop ends. For example, limit 100, size 100
    // and 10 frames gives 10, which becomes 9; from 1 frame this gives 0.
    if (n >= rootFrames) n = rootFrames - 1;
    return static_cast<int32_t>(n);
}

SizeLimitResult limitFileSize(int64_t limitBytes, int32_t rootFrames, const SizeLimitSteps& steps) {
    SizeLimitResult result;
    result.rootFrames = rootFrames;
    // Each turn measures the file written last, and result.rootFrames always describes that file,
    // so on limitTooSmall the caller knows what was left on disk.
    for (;;) {
        result.fileSize = steps.fileSize();
        if (result.fileSize < 0) {
            result.outcome = SizeLimitOutcome::buildFailed;
            result.message = "the saved file cannot be found";
            return result;
        }
        if (result.fileSize <= limitBytes) {
            result.outcome = SizeLimitOutcome::fits;
            return result;
        }
        const int32_t n = reducedRootFrameCount(limitBytes, result.fileSize, result.rootFrames);
        // With one frame left, or a limit so small that the proportion truncates to 0, the last,
        // too large file is kept.
        if (n <= 0) {
            result.outcome = SizeLimitOutcome::limitTooSmall;
            result.message = rotalux::loadString(kLimitTooSmallText);
            return result;
        }
        // Called before the rebuild, so a progress view can show the new count while the pass
        // runs.
        if (steps.onPass) steps.onPass(n);
        ++result.passes;
        // On failure, rootFrames and fileSize still describe the previous file, and message stays
        // empty here; saveGif supplies the builder's error instead.
        if (!steps.saveWithRootFrames(n)) {
            result.outcome = SizeLimitOutcome::buildFailed;
            return result;
        }
        result.rootFrames = n;
    }
}

GifSaveResult saveGif(rotalux::Settings& settings, Sequence& root, const std::string& outputPath,
                      const std::function<void(int32_t rootFrames)>& onPass, const DownloadOptions& logoDownload) {
    GifSaveResult result;
    // The passes only change the frames: one stamper serves them all, so a logo server that
    // does not answer costs its time-out once, not once per pass.
    const GifOptions options = GifOptions::fromSettings(settings, outputPath);
    LogoOverlay stamper(settings, logoDownload);
    // The logo is fitted to the output's height and width once; a logo problem only becomes a
    // warning and the save goes on.
    stamper.LoadLogoSettings(options.height, options.width);
    result.logoWarning = stamper.logoProblem();
    // Each call reads root's current frame selection, so calling selectRootFrames first changes
    // what the next pass writes.
    const auto build = [&] { return publishGif(options, gifFrames(root), &stamper); };
    GifBuildResult built = build();
    if (!built.ok) {
        result.error = built.error;
        return result;
    }
    // Filled even when no limit applies, so the caller always sees the first build's frame count
    // and size.
    result.limit.rootFrames = built.frameCount;
    result.limit.fileSize = built.fileSize;
    if (!settings.getBool("GIF", "LimitFileSize", true)) {
        result.ok = true;
        return result;
    }
    const int64_t limit = settings.getInt("GIF", "MaxFileSize", static_cast<int>(kDefaultMaxFileSize));
    SizeLimitSteps steps;
    steps.saveWithRootFrames = [&](int32_t n) {
        selectRootFrames(root, n);
        built = build();
        if (!built.ok) result.error = built.error;
        return built.ok;
    };
    steps.fileSize = [&] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(outputPath, ec);
        // -1 tells limitFileSize that the file is gone or its size cannot be read.
        return ec ? int64_t{-1} : static_cast<int64_t>(size);
    };
    steps.onPass = onPass;
    // The count of frames actually written, not the stored RootFrames: with fewer
    // candidates than RootFrames the proportion would otherwise start from a count that
    // was never saved.
    result.limit = limitFileSize(limit, built.frameCount, steps);
    // Only the unreadable-file case of buildFailed leaves error empty, so the loop's message fills
    // it.
    if (result.limit.outcome == SizeLimitOutcome::buildFailed && result.error.empty())
        result.error = result.limit.message;
    // limitTooSmall is not ok even though a file exists; its text is in limit.message.
    result.ok = result.limit.outcome == SizeLimitOutcome::fits;
    return result;
}

}  // namespace Vortiq
