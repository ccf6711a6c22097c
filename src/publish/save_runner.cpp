/*
 * Runs one save in the background and reports on it by polling. start hands the export to the save
 * job's worker thread. Each poll asks the SaveProgress estimate for a tick built from the elapsed
 * time and the job. Once a tick leaves the running state, the job is joined and that tick stays in
 * last_, so later polls return it unchanged. runSave drives the same start-then-poll order in a
 * blocking loop.
 */
#include "publish/save_runner.h"

#include <thread>

#include "core/string_table.h"

namespace Vortiq {

namespace {

// The progress dialog polls once a second; a terminal line is worth redrawing more often.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

// run_ is moved in before estimate_ reads run_.request; this holds only because run_ is declared
// before estimate_.
SaveRunner::SaveRunner(rotalux::Settings& settings, Animation& animation, SaveRun run)
    : animation_(animation),
      run_(std::move(run)),
      estimate_(settings, run_.request.type, saveFrameCount(animation), run_.request.outputPath) {}

bool SaveRunner::start() {
    if (started_) return false;
    estimate_.prepare();
    start_ = std::chrono::steady_clock::now();
    // If the job refuses to start, started_ stays false and poll keeps returning the initial tick.
    if (!job_.start([this]() { return runExport(run_.request, animation_, run_.exports); })) return false;
    started_ = true;
    return true;
}

int64_t SaveRunner::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

SaveTick SaveRunner::poll() {
    // Polling continues only while last_ is running, so a default SaveTick must hold the running
    // state for the first poll to reach the estimate.
    if (!started_ || last_.state != SaveState::running) return last_;
    SaveTick tick = estimate_.poll(elapsedMs(), job_);
    if (tick.state == SaveState::running && job_.finished()) {
        // Finished in the meantime: one more look decides, as nothing changes any more.
        tick = estimate_.poll(elapsedMs(), job_);
        if (tick.state == SaveState::running) {
            job_.fail();
            tick.state = SaveState::failed;
            // An error text the export already set is kept; only an empty one gets the
            // missing-output message.
            if (run_.exportError != nullptr && run_.exportError->empty())
                *run_.exportError = "the output " + run_.request.outputPath + " was not written";
        }
    }
    if (tick.state != SaveState::running) {
        job_.wait();
        if (tick.state == SaveState::succeeded) tick.position = 100;
    }
    last_ = tick;
    return tick;
}

std::string SaveRunner::failureText() const {
    std::string text = rotalux::loadString(153);  // "保存出错!"
    if (run_.exportError != nullptr && !run_.exportError->empty()) text += " " + *run_.exportError;
    if (std::string compiler = estimate_.errorText(); !compiler.empty()) text += " " + compiler;
    return text;
}

SaveRunResult runSave(rotalux::Settings& settings, Animation& animation, const SaveRun& run,
                      const std::function<void(int32_t percent)>& progress) {
    SaveRunner runner(settings, animation, run);
    if (!runner.start()) return {false, "a save is already running"};
    for (;;) {
        const SaveTick tick = runner.poll();
        if (tick.state == SaveState::succeeded) {
            if (progress) progress(100);
            return {true, {}};
        }
        if (tick.state == SaveState::failed) return {false, runner.failureText()};
        if (progress) progress(tick.position);
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace Vortiq
