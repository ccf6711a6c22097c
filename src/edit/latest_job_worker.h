#pragma once
// A worker thread for the full-size temporary pictures: a job posted under a key replaces
// the key's job that has not started yet, so a slider drag writes the last values once
// instead of every value on the way, and the window never waits for a write.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Vortiq {

class LatestJobWorker {
public:
    // The job returns false with a message on failure.
    using Job = std::function<bool(std::string* error)>;

    LatestJobWorker();
    // Finishes the running job and drops the waiting ones.
    ~LatestJobWorker();
    LatestJobWorker(const LatestJobWorker&) = delete;
    LatestJobWorker& operator=(const LatestJobWorker&) = delete;

    void post(const void* key, Job job);
    // Waits until every posted job has run. False with the failures' messages since the last
    // wait.
    bool wait(std::string* error);
    // Drops the jobs that have not started.
    void cancelPending();

private:
    struct Entry {
        const void* key;
        Job job;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::string errors_;
    std::thread thread_;
};

}  // namespace Vortiq
