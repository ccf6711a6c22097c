/*
 * Runs helper programs with posix_spawn. runAndWait uses SpawnActions to point the child's
 * standard streams at files, spawns the program by its path and waits for it. It turns the wait
 * status into a single exit number. startDetached builds on runAndWait: it runs a short /bin/sh
 * that puts the program in the background and exits.
 */
#include "publish/flash_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace Vortiq {

namespace {

// The pointers point into argv's strings, so argv must outlive their use. The array ends in a
// null, as the exec interface requires.
std::vector<char*> argumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Owns a posix_spawn file-actions object and destroys it only when its init succeeded. After a
// failed init, open refuses and get gives null.
class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool open(int fd, const char* path, int flags) {
        return ok_ && posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0644) == 0;
    }
    posix_spawn_file_actions_t* get() { return ok_ ? &actions_ : nullptr; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// Retries waitpid when a signal interrupts it. A normal exit gives its status; death by a signal
// gives 128 plus the signal number, so SIGKILL (9) reads as 137.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ProcessResult runAndWait(const std::vector<std::string>& argv, const std::string& errorFile) {
    ProcessResult result;
    if (argv.empty()) {
        result.error = "no program";
        return result;
    }
    SpawnActions actions;
    // The error file is created with mode 0644 or truncated, so each run starts it empty.
    const char* errorPath = errorFile.empty() ? "/dev/null" : errorFile.c_str();
    if (!actions.open(0, "/dev/null", O_RDONLY) || !actions.open(1, "/dev/null", O_WRONLY) ||
        !actions.open(2, errorPath, O_WRONLY | O_CREAT | O_TRUNC)) {
        result.error = "cannot prepare the standard streams";
        return result;
    }
    std::vector<char*> pointers = argumentPointers(argv);
    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path, with no PATH search. It returns the error number
    // instead of setting errno, hence strerror(code).
    if (int code = posix_spawn(&pid, argv[0].c_str(), actions.get(), nullptr, pointers.data(), environ); code != 0) {
        result.error = "cannot start " + argv[0] + ": " + std::strerror(code);
        return result;
    }
    result.started = true;
    result.exitStatus = waitFor(pid);
    return result;
}

bool startDetached(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty()) return false;
    // Only a path containing a slash is checked here; a bare name is left to the shell's PATH
    // search.
    if (argv[0].find('/') != std::string::npos && access(argv[0].c_str(), X_OK) != 0) {
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(errno);
        return false;
    }
    // A middle shell starts the program in the background and ends at once, so the program
    // is adopted by init and this process has only the shell to reap. The arguments reach
    // the program as positional parameters, never as shell text.
    std::vector<std::string> middle = {"/bin/sh", "-c", "trap '' HUP; \"$0\" \"$@\" </dev/null >/dev/null 2>&1 &"};
    // With sh -c, the first word after the command text becomes $0, so argv[0] is $0 and the rest
    // are $@.
    middle.insert(middle.end(), argv.begin(), argv.end());
    ProcessResult result = runAndWait(middle);
    // This checks the middle shell's own status. That shell exits at once, so the result says
    // nothing about how the program later ends.
    if (!result.started || result.exitStatus != 0) {
        if (error) *error = result.error.empty() ? "cannot start " + argv[0] : result.error;
        return false;
    }
    return true;
}

}  // namespace Vortiq
