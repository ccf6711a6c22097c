#pragma once
// One save as the progress dialog runs it: the export on the save job's worker thread,
// the progress estimated and the outcome read by polling SaveProgress, which also learns
// the time per frame after a success.

#include <atomic>
#include <functional>
#include <string>

#include "capture/animation.h"
#include "core/settings.h"
#include "publish/save_dispatch.h"

namespace rotalux::cli {

struct SaveRun {
    Vortiq::SaveRequest request;
    Vortiq::OutputExports exports;
    // Filled by the export on the worker thread; read only after the job has finished.
    std::string* exportError = nullptr;
};

struct SaveRunResult {
    bool ok = false;
    std::string error;
};

// Runs the save and calls progress (0 to 100) on the caller's thread while it runs. An
// export that reports success without leaving its output is a failure, not an endless wait.
SaveRunResult runSave(Settings& settings, Vortiq::Animation& animation, const SaveRun& run,
                      const std::function<void(int32_t percent)>& progress);

}  // namespace rotalux::cli
