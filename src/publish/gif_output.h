#pragma once
// The GIF output of a publish: the GIF save with its size-limit loop as the save
// dispatch's GIF export.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "publish/logo_download.h"
#include "publish/save_dispatch.h"

namespace Vortiq {

// Written by the export on the save thread; read after the save job has finished, except
// lastPass, which the waiting thread may read at any time.
struct GifOutcome {
    std::string error;
    int32_t rootFrames = 0;  // of the file left in place
    int64_t bytes = -1;
    int32_t passes = 0;
    std::string logoWarning;  // the file was saved without the logo the settings name: why
    bool limitTooSmall = false;  // no frame count met the size limit: the warning is the error
    std::atomic<int32_t> lastPass{0};  // root frames of the pass running now, 0 before any
};

// The export for OutputExports::gif: builds the file from the selected root key frames of
// the animation's root sequence and, with GIF/LimitFileSize on, builds it again with fewer
// root key frames until it fits GIF/MaxFileSize. A limit that cannot be met is a failure
// with the warning text; the last, too large, file stays.
// logoDownload bounds the download of a logo at a web address.
OutputExport gifExport(rotalux::Settings& settings, GifOutcome& outcome, DownloadOptions logoDownload = {});

}  // namespace Vortiq
