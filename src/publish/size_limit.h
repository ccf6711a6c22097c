#pragma once
// Keeping a GIF under its size limit: while the file is too large it is saved again with
// proportionally fewer root key frames, at least one fewer each pass, until it fits or no
// frame would be left.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/sequence.h"
#include "publish/logo_download.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

// Root frames for the next pass: trunc(limit / size x rootFrames), one less when that
// does not reduce the count. 0 or less means the limit cannot be met.
int32_t reducedRootFrameCount(int64_t limitBytes, int64_t fileSize, int32_t rootFrames);

enum class SizeLimitOutcome {
    fits,          // the last file is within the limit (or no limit applies)
    limitTooSmall,  // no frame count fits: the last, too large, file stays (string-table entry 154)
    buildFailed,   // a pass failed to save
};

struct SizeLimitResult {
    SizeLimitOutcome outcome = SizeLimitOutcome::fits;
    int32_t rootFrames = 0;  // of the last file written
    int64_t fileSize = 0;    // of the last file written
    int32_t passes = 0;      // saves after the first
    std::string message;     // the warning to show (limit too small), or the failure
};

// What one pass needs, so the loop runs without building real files in tests.
struct SizeLimitSteps {
    // Selects the root frames and saves the file again; false when saving failed.
    std::function<bool(int32_t rootFrames)> saveWithRootFrames;
    // Size of the file written last, -1 when it cannot be read.
    std::function<int64_t()> fileSize;
    // Told before each further pass (the progress view's caption becomes string-table entry 155).
    std::function<void(int32_t rootFrames)> onPass;
};

// Runs the loop after a first successful save with rootFrames frames.
SizeLimitResult limitFileSize(int64_t limitBytes, int32_t rootFrames, const SizeLimitSteps& steps);

struct GifSaveResult {
    bool ok = false;  // the file exists and, with the limit on, fits it
    SizeLimitResult limit;
    std::string error;
    // The logo the settings name could not be stamped (the file is saved without it): the
    // address and why; "" when it was stamped or none is named.
    std::string logoWarning;
};

// The whole GIF save as the save flow runs it: builds with the root sequence's current
// selection; when section "GIF" has LimitFileSize on, keeps the file under MaxFileSize by
// selecting fewer root frames (evenly spaced) and building again. The logo is loaded
// (downloaded) once for all passes.
GifSaveResult saveGif(rotalux::Settings& settings, Sequence& root, const std::string& outputPath,
                      const std::function<void(int32_t rootFrames)>& onPass = {},
                      const DownloadOptions& logoDownload = {});

}  // namespace Vortiq
