/*
 * Runs posted jobs one at a time on a single background thread, with a queue guarded by mutex_.
 * post replaces a waiting job that has the same key, or appends a new one. run pops each job and
 * runs it with the lock released, appending failure messages to errors_. wait blocks until the
 * queue is empty and no job is running, then hands over and clears those messages.
 */
#include "edit/latest_job_worker.h"

#include <algorithm>

namespace Vortiq {

LatestJobWorker::LatestJobWorker() : thread_([this] { run(); }) {}

LatestJobWorker::~LatestJobWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Clearing under the lock means run finishes at most the job it is running; join waits for
        // that job.
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void LatestJobWorker::post(const void* key, Job job) {
    {
        std::lock_guard lock(mutex_);
        auto same = std::find_if(queue_.begin(), queue_.end(), [key](const Entry& e) { return e.key == key; });
        if (same != queue_.end())
            same->job = std::move(job);
        else
            queue_.push_back({key, std::move(job)});
    }
    wake_.notify_one();
}

bool LatestJobWorker::wait(std::string* error) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    if (errors_.empty()) return true;
    if (error) *error = errors_;
    errors_.clear();
    return false;
}

void LatestJobWorker::cancelPending() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void LatestJobWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        // busy_ is set before unlocking, so wait cannot see an empty queue and return while the
        // job is still running.
        busy_ = true;
        lock.unlock();
        std::string error;
        const bool ok = entry.job(&error);
        lock.lock();
        busy_ = false;
        if (!ok) {
            if (!errors_.empty()) errors_ += "\n";
            errors_ += error;
        }
        // idle_ is notified only when nothing remains, because a job posted during the run keeps
        // wait blocked.
        if (queue_.empty()) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace Vortiq
