/*
 * Gives each run a private subfolder named run-<pid>-<counter> under a shared parent, and sweeps
 * away the subfolders of runs that have ended. create first calls removeAbandoned, which reads the
 * owner's process number from each subfolder name and asks abandoned whether a living run still
 * holds it. It then makes a new folder, creates its .lock file and takes an exclusive non-blocking
 * flock on that file. The descriptor stays open until the destructor removes the folder.
 */
#include "core/run_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace rotalux {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "run-";
constexpr const char* kLockName = ".lock";

// Shared by every parent in the process, so one process never builds the same subfolder name
// twice.
std::atomic<int> runCounter{0};

pid_t ownerOf(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
    int64_t pid = 0;
    for (size_t i = kPrefix.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        // Accepts up to nine digits: "run-1234-0" reads 1234 and stops at the dash. A tenth digit
        // gives 0, as does a name without the prefix.
        if (i - kPrefix.size() == 9) return 0;  // longer than any process number
        pid = pid * 10 + (name[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

// True when no living run holds the folder: its lock can be taken, or (a folder whose lock
// file was never made) its process is gone.
bool abandoned(const fs::path& folder, pid_t owner) {
    // With no lock file, the folder counts as abandoned only when kill(pid, 0) reports no such
    // process. A folder named after this very process is never removed this way.
    const int fd = ::open((folder / kLockName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

void RunFolder::removeAbandoned(const std::string& parent) {
    std::error_code code;
    for (fs::directory_iterator it(parent, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = ownerOf(name);
        std::error_code ignored;
        if (owner > 0 && it->is_directory(ignored) && abandoned(it->path(), owner)) fs::remove_all(it->path(), ignored);
    }
}

std::unique_ptr<RunFolder> RunFolder::create(const std::string& parent) {
    removeAbandoned(parent);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = fs::path(parent) / (std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                                                    std::to_string(runCounter++));
        std::error_code code;
        if (!fs::create_directory(folder, code)) {
            if (code) return nullptr;
            continue;  // taken by an earlier process of the same number
        }
        const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (fd >= 0) ::close(fd);
            fs::remove_all(folder, code);
            return nullptr;
        }
        return std::unique_ptr<RunFolder>(new RunFolder(folder.string(), fd));
    }
    return nullptr;
}

RunFolder::~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    ::close(lockFd_);
}

}  // namespace rotalux
