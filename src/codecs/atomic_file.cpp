/*
 * Writes a file under an exclusive hidden temporary name in the target's folder and renames it
 * over the target on commit. Callers open, write through stream(), then commit. Any failure, and
 * destruction without a commit, closes and unlinks the temporary file, so the target keeps its old
 * contents.
 */
#include "codecs/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace rotalux::codecs::detail {
namespace {

constexpr int kNameAttempts = 16;

std::string systemError() { return std::strerror(errno); }

// A hidden name, so folder listings that pick pictures by extension skip it while it grows.
std::string temporaryName(const std::string& path, int attempt) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    auto thread = static_cast<unsigned long long>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    char suffix[64];
    // Example: path "out/a.gif" with attempt 0 gives "out/.a.gif.<pid>.<hex>.0.tmp". The hex part
    // mixes the steady-clock tick with the thread hash and keeps its low 40 bits, so concurrent
    // writers rarely pick the same name.
    std::snprintf(suffix, sizeof suffix, ".%d.%llx.%d.tmp", static_cast<int>(getpid()),
                  (tick ^ thread * 0x9e3779b97f4a7c15ull) & 0xffffffffffull, attempt);
    return folder + "." + name + suffix;
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = temporaryName(path, attempt);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // O_EXCL never opens an existing file, so a taken name moves on to the next attempt;
            // any other error ends the open at once.
            if (errno == EEXIST) continue;
            error = "cannot write " + path + ": " + systemError();
            return false;
        }
        stream_ = ::fdopen(fd, "wb");
        if (!stream_) {
            error = "cannot write " + path + ": " + systemError();
            ::close(fd);
            ::unlink(candidate.c_str());
            return false;
        }
        temporaryPath_ = std::move(candidate);
        return true;
    }
    error = "cannot write " + path + ": no free temporary name";
    return false;
}

bool AtomicFile::commit(std::string& error) {
    if (!stream_) {
        error = "cannot write " + path_ + ": file not open";
        return false;
    }
    // A full disk often shows only when the last buffer is flushed or the file is closed.
    bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int closeResult = std::fclose(stream_);
    // Cleared before the error paths so the discard() below does not close the stream a second
    // time.
    stream_ = nullptr;
    if (!written || closeResult != 0) {
        error = "cannot write " + path_ + ": " + systemError();
        discard();
        return false;
    }
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + systemError();
        discard();
        return false;
    }
    // Cleared on success so the destructor's discard() does not unlink the name that is now the
    // target.
    temporaryPath_.clear();
    return true;
}

void AtomicFile::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

}  // namespace rotalux::codecs::detail
