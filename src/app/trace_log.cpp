/*
 * Appends time-stamped lines to the trace log, guarded by one mutex. The first write fixes the
 * file's path and checks whether the file exists. That check alone decides whether any later write
 * adds a line.
 */
#include "app/trace_log.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "core/paths.h"

namespace rotalux {

void TraceLog::write(std::string_view place, std::string_view detail) {
    std::lock_guard lock(mutex_);
    if (!checked_) {
        checked_ = true;
        path_ = joinPath(folder_ ? *folder_ : desktopFolder(), kFileName);
        // Only the file's existence turns logging on; the stream is opened here just to test for
        // it.
        enabled_ = std::ifstream(path_).is_open();
    }
    if (!enabled_ || place.empty()) return;

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When local time cannot be computed the entry is dropped rather than written without a stamp.
    if (localtime_r(&now, &local) == nullptr) return;
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "\n%02d/%02d/%04d, %02d:%02d:%02d    ", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    std::ofstream file(path_, std::ios::app | std::ios::binary);
    if (!file) return;
    file << stamp << place << ' ' << detail;
}

bool TraceLog::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

}  // namespace rotalux
