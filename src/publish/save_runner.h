#pragma once
// One save as the progress view runs it: the export on the save job's worker thread, the
// progress estimated and the outcome read by polling SaveProgress, which also learns the
// time per frame after a success. The owner polls from its own thread (a terminal loop, a
// window's timer), so nothing here blocks the caller but the final join of a finished job.

#include <chrono>
#include <functional>
#include <string>

#include "capture/animation.h"
#include "core/settings.h"
#include "publish/save_dispatch.h"
#include "publish/save_job.h"
#include "publish/save_progress.h"

namespace Vortiq {

struct SaveRun {
    SaveRequest request;
    OutputExports exports;
    // Filled by the export on the worker thread; read only after the job has finished.
    std::string* exportError = nullptr;
};

struct SaveRunResult {
    bool ok = false;
    std::string error;
};

class SaveRunner {
public:
    // The animation and the run's error text must outlive the runner.
    SaveRunner(rotalux::Settings& settings, Animation& animation, SaveRun run);
    SaveRunner(const SaveRunner&) = delete;
    SaveRunner& operator=(const SaveRunner&) = delete;

    // Starts the export on the worker thread; false when a save is already running.
    bool start();
    // One look at the running save. Once the state is no longer running the job has been
    // joined and the result stays. An export that reports success without leaving its
    // output is a failure, not an endless wait.
    SaveTick poll();
    // The result code of the save job: kSaveResultSuccess or kSaveResultFailure.
    int resultCode() const { return job_.resultCode(); }
    // "保存出错!" with the export's and the compiler's texts; valid after a failure.
    std::string failureText() const;
    int64_t estimatedTotalMs() const { return estimate_.estimatedTotal(); }

private:
    int64_t elapsedMs() const;

    Animation& animation_;
    SaveRun run_;
    SaveProgress estimate_;
    SaveJob job_;
    std::chrono::steady_clock::time_point start_{};
    SaveTick last_{};
    bool started_ = false;
};

// Runs the save to its end, polling on the caller's thread and calling progress (0 to 100)
// while it runs.
SaveRunResult runSave(rotalux::Settings& settings, Animation& animation, const SaveRun& run,
                      const std::function<void(int32_t percent)>& progress);

}  // namespace Vortiq
