#pragma once
// The trace log "RotaluxLog.txt" on the user's desktop. It is written only when the user has
// put the file there before the first entry of the run; the check is made once, so a file
// created later in the run stays empty until the next start. Every failure is swallowed.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace rotalux {

class TraceLog {
public:
    static constexpr std::string_view kFileName = "RotaluxLog.txt";

    // The desktop folder is looked up at the first entry (see core/paths.h).
    TraceLog() = default;
    // For tests: the folder to use instead of the desktop.
    explicit TraceLog(std::string folder) : folder_(std::move(folder)) {}

    // Appends "\nMM/DD/YYYY, hh:mm:ss    place detail" (local time). An empty place writes
    // nothing. Safe from any thread.
    void write(std::string_view place, std::string_view detail = {});

    // Known after the first write.
    bool enabled() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> folder_;
    bool checked_ = false;
    bool enabled_ = false;
    std::string path_;
};

}  // namespace rotalux
