/*
 * Runs one export per start on a thread the job owns, joining it before a restart and on
 * destruction.
 */
#include "publish/save_job.h"

namespace Vortiq {

SaveJob::~SaveJob() { wait(); }

bool SaveJob::start(Export work) {
    if (thread_.joinable()) {
        // A finished thread must be joined before reuse: assigning to a joinable std::thread
        // terminates the program.
        if (!finished()) return false;
        thread_.join();
    }
    // Reset before the thread exists, so a poll never sees an earlier run's outcome.
    resultCode_.store(kSaveResultSuccess, std::memory_order_release);
    finished_.store(false, std::memory_order_release);
    thread_ = std::thread([this, work = std::move(work)] {
        bool ok = false;
        try {
            ok = work && work();
        } catch (...) {  // nothing may escape a thread; a throwing export failed
            ok = false;
        }
        if (!ok) fail();
        finished_.store(true, std::memory_order_release);
    });
    return true;
}

void SaveJob::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace Vortiq
