#pragma once
// A logo download on a worker thread of its own, so that the dialog that asked for it
// stays responsive. The blocking download is downloadToFile; this only runs it apart.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "publish/logo_download.h"

namespace Vortiq {

class LogoFetch {
public:
    // Called once on the worker thread with the result; it must hand the result over to
    // its own thread (the dialog posts it to the user-interface thread).
    using Done = std::function<void(const DownloadResult&)>;

    // Starts downloading url into target at once.
    LogoFetch(std::string url, std::string target, DownloadOptions options, Done done);
    // Cancels a running transfer and waits for the thread, which ends within about a
    // second of the cancel; done is not called after a cancel.
    ~LogoFetch();
    LogoFetch(const LogoFetch&) = delete;
    LogoFetch& operator=(const LogoFetch&) = delete;

    void cancel() { cancel_ = true; }
    bool finished() const { return finished_; }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// The user's message for a failed logo download: the address and why, in a line.
std::string logoDownloadFailureText(const std::string& address, const DownloadResult& result);

}  // namespace Vortiq
