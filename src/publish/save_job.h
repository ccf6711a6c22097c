#pragma once
// The save thread: runs the export of one output type while the progress view polls the
// outcome. The result code and the finished flag are the only state the two sides share.

#include <atomic>
#include <functional>
#include <thread>

namespace Vortiq {

inline constexpr int kSaveResultSuccess = 0;
inline constexpr int kSaveResultFailure = 2;

class SaveJob {
public:
    // The export returns false on failure; an exception escaping it counts as a failure.
    using Export = std::function<bool()>;

    SaveJob() = default;
    SaveJob(const SaveJob&) = delete;
    SaveJob& operator=(const SaveJob&) = delete;
    // Waits for a running export: the export uses the animation, which must outlive it.
    ~SaveJob();

    // Sets the result code to success and the finished flag to false, then runs the export
    // on a thread of its own. A failure sets the result code to kSaveResultFailure; the
    // finished flag is set last, so a reader that sees it also sees the final result code.
    // Refused (false) while an earlier export still runs.
    bool start(Export work);
    // Waits until the export has returned. start() and wait() belong to the owner's thread.
    void wait();

    int resultCode() const { return resultCode_.load(std::memory_order_acquire); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Marks the save failed from outside (the compiler of a single-file build reported an
    // error after the thread had finished).
    void fail() { resultCode_.store(kSaveResultFailure, std::memory_order_release); }

private:
    std::atomic<int> resultCode_{kSaveResultSuccess};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace Vortiq
