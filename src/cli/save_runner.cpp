/*
 * Runs one export on a SaveJob worker while the calling thread polls a SaveProgress estimate every
 * 100 ms, passing its position to the progress callback until the estimate reports success or
 * failure. Once the job has started, every return first waits for it, and only then is the
 * export's error text read.
 */
#include "cli/save_runner.h"

#include <chrono>
#include <thread>

#include "core/string_table.h"
#include "publish/save_job.h"
#include "publish/save_progress.h"

namespace rotalux::cli {

namespace {

// The progress dialog polls once a second; a terminal line is worth redrawing more often.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

std::string failureText(const SaveRun& run, const Vortiq::SaveProgress& progress) {
    std::string text = loadString(153);  // "保存出错!"
    // Builds the message from the fixed text, then the export's own error if one was set, then the
    // estimate's error text, each joined by a space.
    if (run.exportError != nullptr && !run.exportError->empty()) text += " " + *run.exportError;
    if (std::string compiler = progress.errorText(); !compiler.empty()) text += " " + compiler;
    return text;
}

}  // namespace

SaveRunResult runSave(Settings& settings, Vortiq::Animation& animation, const SaveRun& run,
                      const std::function<void(int32_t percent)>& progress) {
    Vortiq::SaveProgress estimate(settings, run.request.type, Vortiq::saveFrameCount(animation),
                                  run.request.outputPath);
    estimate.prepare();
    Vortiq::SaveJob job;
    const auto start = std::chrono::steady_clock::now();
    // The worker captures run and animation by reference; both outlive the job because every
    // return after a successful start first waits for it.
    if (!job.start([&]() { return Vortiq::runExport(run.request, animation, run.exports); }))
        return {false, "a save is already running"};
    const auto elapsedMs = [&]() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    for (;;) {
        Vortiq::SaveTick tick = estimate.poll(elapsedMs(), job);
        if (tick.state == Vortiq::SaveState::running && job.finished()) {
            // Finished in the meantime: one more look decides, as nothing changes any more.
            tick = estimate.poll(elapsedMs(), job);
            if (tick.state == Vortiq::SaveState::running) {
                job.fail();
                tick.state = Vortiq::SaveState::failed;
                // An error the export already set is left alone, so failureText names the missing
                // output only when nothing else explains the failure.
                if (run.exportError != nullptr && run.exportError->empty())
                    *run.exportError = "the output " + run.request.outputPath + " was not written";
            }
        }
        if (tick.state != Vortiq::SaveState::running) {
            job.wait();
            if (tick.state == Vortiq::SaveState::succeeded) {
                if (progress) progress(100);
                return {true, {}};
            }
            return {false, failureText(run, estimate)};
        }
        if (progress) progress(tick.position);
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace rotalux::cli
