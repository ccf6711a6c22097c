#pragma once
// Fetching a logo picture from a web address into a local file.

#include <atomic>
#include <cstdint>
#include <string>

namespace Vortiq {

struct DownloadOptions {
    int32_t connectTimeoutMs = 10000;
    // The whole transfer, redirects included: the download runs while the user waits.
    int32_t totalTimeoutMs = 30000;
    int32_t maxRedirects = 5;
    // A logo is a small picture; a larger body is refused rather than filling the disk.
    int64_t maxBytes = 32 * 1024 * 1024;
    // Set from another thread to end a running transfer (within about a second); the
    // flag must outlive the download.
    const std::atomic<bool>* cancel = nullptr;
};

enum class DownloadError {
    none,
    cannotConnect,  // address, connection, time-out or transfer failure
    badStatus,      // the final answer's HTTP status is outside 200..299
    tooLarge,
    cannotWrite,    // the target (or its temporary file) cannot be written
    timedOut,       // no complete answer within the time limits
    cancelled,      // the cancel flag was set
};

struct DownloadResult {
    DownloadError error = DownloadError::none;
    long status = 0;  // the final HTTP status, 0 when none arrived
    std::string message;

    bool ok() const { return error == DownloadError::none; }
};

// Downloads an http or https address (redirects followed, only to http or https) into
// target. The body goes to a temporary file beside the target that is renamed over it
// only after a complete transfer with a 2xx status, so a failure never leaves a partial
// file at target (an older file there is left as it was).
DownloadResult downloadToFile(const std::string& url, const std::string& target, const DownloadOptions& options = {});

}  // namespace Vortiq
