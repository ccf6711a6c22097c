/*
 * Builds an output in a hidden staging folder beside its target and moves it into place part by
 * part. begin takes a flock on a descriptor of the target's folder and holds it for the object's
 * lifetime. It then sweeps away what ended processes left behind and creates a uniquely named
 * staging folder, and the builder writes under buildTarget. commit walks outputParts in order: it
 * renames files over the old ones and exchanges folders. A container folder is either exchanged
 * whole after the user's own entries are hard-linked into it, or updated entry by entry when
 * linking fails. The destructor removes any staging folder that commit did not clear and then
 * releases the lock.
 */
#include "publish/staged_output.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "core/settings.h"
#include "publish/flash_text.h"
#include "publish/html5_builder.h"

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

// Marks in hidden names that removeAbandonedStaging recognises; the writer's process id follows
// the mark, so a later run can tell whether that writer still lives.
constexpr std::string_view kPartialMark = ".rotalux-partial-";
constexpr std::string_view kOldMark = ".rotalux-old-";

// Keeps names unique within one process, where the pid alone would repeat across two stagings or
// aside folders of the same run.
std::atomic<int> stagingCounter{0};

bool present(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

bool isFolder(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// The process id at the start of text (its leading digits), 0 when there is none or it is
// longer than any process id.
pid_t processNumber(std::string_view text) {
    int64_t pid = 0;
    size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        // Stops at a tenth digit before adding it, so pid stays below 10^9 and fits pid_t. For
        // example, "1234-0" gives 1234 and "1234567890" gives 0.
        if (digits == 9) return 0;
        pid = pid * 10 + (text[digits] - '0');
    }
    return static_cast<pid_t>(pid);
}

// The process id in a name of the form ".<name><mark><pid>-...", or 0.
pid_t markedProcess(std::string_view name, std::string_view mark) {
    const size_t at = name.find(mark);
    // The leading dot limits the match to hidden entries like those begin and replaceEntry create;
    // for example, ".out.gif.rotalux-partial-812-3" gives 812.
    if (name.empty() || name.front() != '.' || at == std::string_view::npos) return 0;
    return processNumber(name.substr(at + mark.size()));
}

// The process id of a picture writer's temporary file (".<name>.<pid>.<hex>.<n>.tmp"), or 0.
pid_t temporaryFileProcess(std::string_view name) {
    // Example: ".a.png.812.1f.3.tmp" loses ".tmp", then ".3" and ".1f", which leaves ".a.png.812"
    // and the number 812.
    if (name.size() < 5 || name.front() != '.' || name.substr(name.size() - 4) != ".tmp") return 0;
    std::string_view rest = name.substr(0, name.size() - 4);
    for (int field = 0; field < 2; ++field) {  // drop ".<n>" and ".<hex>"
        const size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos) return 0;
        rest = rest.substr(0, dot);
    }
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= rest.size()) return 0;
    const std::string_view number = rest.substr(dot + 1);
    // Only an all-digit field counts, so a name whose third field from the end holds a word gives
    // 0.
    if (number.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    return processNumber(number);
}

// Signal 0 only probes whether the process exists. Only ESRCH counts as ended, so a process of
// another user (EPERM) is taken as alive, and 0 or this process's own id is never ended.
bool processEnded(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The known parts inside a container folder; the old ones the new output lacks are removed.
bool knownContainerChild(SaveType type, const std::string& name) {
    // These names belong to every container type; the rest depend on whether the container is a
    // picture set or not.
    if (name == "animationData.xml" || name == "music.mp3" || name.rfind("logo.", 0) == 0) return true;
    if (type == SaveType::pictures) return name == "pictures";
    return name == "small" || name == "big" || name == "thumbnail.jpg" || name == "subsequences_thumbnail.jpg";
}

// Puts staged in place of target: a rename over a file or into an empty place, an exchange
// with an existing folder (the old one then lies at staged and goes with the staging folder).
bool replaceEntry(const fs::path& staged, const fs::path& target, std::string* error) {
    std::error_code code;
    if (isFolder(staged) && isFolder(target)) {
        // The exchange swaps both names in one step, so the old folder now lies at staged and is
        // deleted with it.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            fs::remove_all(staged, code);
            return true;
        }
        // A file system without exchange: the old folder steps aside for a moment.
        const fs::path aside = target.parent_path() / ("." + target.filename().string() + std::string(kOldMark) +
                                                       std::to_string(::getpid()) + "-" +
                                                       std::to_string(stagingCounter++));
        fs::rename(target, aside, code);
        if (!code) fs::rename(staged, target, code);
        if (code) {
            std::error_code ignored;
            // The old folder goes back only when nothing took its name, which is the case when the
            // second rename failed.
            if (!present(target)) fs::rename(aside, target, ignored);
            if (error) *error = "cannot put " + target.string() + " in place: " + code.message();
            return false;
        }
        fs::remove_all(aside, code);
        return true;
    }
    // Any other combination takes a plain rename, which replaces an existing file's name in one
    // step.
    fs::rename(staged, target, code);
    if (code && error) *error = "cannot put " + target.string() + " in place: " + code.message();
    return !code;
}

// Gives the staged container the entries of the user's that lie in the old one (hard links,
// so nothing is copied and the originals stay where they are until the exchange), so that
// the whole folder can be exchanged at once. False when one cannot be linked.
bool linkForeignEntries(SaveType type, const fs::path& from, const fs::path& to, bool all) {
    std::error_code code;
    // all is false only at the top level, where output parts the new build dropped are not linked
    // in, so the exchange removes them; inside subfolders every entry is the user's.
    for (fs::directory_iterator it(from, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        if (!all && knownContainerChild(type, name)) continue;
        const fs::path target = to / name;
        // An entry the new build already wrote takes precedence over the old one.
        if (present(target)) continue;
        std::error_code linkCode;
        const fs::file_status status = it->symlink_status(linkCode);
        if (fs::is_symlink(status)) {
            fs::copy_symlink(it->path(), target, linkCode);
        } else if (fs::is_directory(status)) {
            fs::create_directory(target, linkCode);
            if (!linkCode && !linkForeignEntries(type, it->path(), target, true)) return false;
        } else if (fs::is_regular_file(status)) {
            fs::create_hard_link(it->path(), target, linkCode);
        } else {
            // Entries that are neither links, folders nor regular files cannot be carried over
            // this way, so the caller falls back to a commit entry by entry.
            return false;
        }
        if (linkCode) return false;
    }
    // An error while reading the folder also makes the caller fall back.
    return !code;
}

bool commitContainer(SaveType type, const fs::path& staged, const fs::path& target, std::string* error,
                     const StagedOutput::StepHook& hook) {
    std::error_code code;
    std::vector<std::string> names;
    for (fs::directory_iterator it(staged, code), end; !code && it != end; it.increment(code))
        names.push_back(it->path().filename().string());
    if (code) {
        if (error) *error = "cannot read " + staged.string() + ": " + code.message();
        return false;
    }
    // The data file last: it names the pictures, which must be in place first.
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n != "animationData.xml"; });
    // Old output entries that the new build lacks are removed before new ones arrive; the user's
    // own files are not known children and stay.
    for (fs::directory_iterator it(target, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        if (knownContainerChild(type, name) && !present(staged / name)) {
            if (hook) hook("remove " + name);
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
    for (const std::string& name : names) {
        if (hook) hook("part " + name);
        // Stops at the first entry that cannot be replaced; the entries before it are already new.
        if (!replaceEntry(staged / name, target / name, error)) return false;
    }
    return true;
}

}  // namespace

std::vector<OutputPart> outputParts(const OutputPlace& place) {
    const std::string name = fs::path(place.target).filename().string();
    switch (place.type) {
        case SaveType::pictures: return {{name, true, true, false}};
        case SaveType::gif: return {{name, false, false, false}};
        case SaveType::html5:
            return {{"common", true, false, false}, {html5FilesFolderName(name), true, false, false}, {name, false, false, false}};
        case SaveType::flash:
            if (place.singleSwf) return {{swfMusicPath(name), false, false, false}, {name, false, false, false}};
            return {{name, true, true, false},
                    {name + "_origin", true, false, false},
                    {"PreviewVir3OZodudi.swf", false, false, true},
                    {name + ".html", false, false, false}};
    }
    return {};
}

std::string targetProblem(const OutputPlace& place) {
    const fs::path target(place.target);
    // A root such as "/" or a name ending in a separator has no usable file name or parent, so
    // there would be nowhere beside it to stage.
    if (place.target.empty() || !target.has_filename() || target.filename() == "." || target.filename() == ".." ||
        target.parent_path().empty())
        return place.target + " names no file or folder to write (the file system's root or a path ending in a "
                              "separator cannot take an output)";
    for (const OutputPart& part : outputParts(place)) {
        const fs::path path = target.parent_path() / part.name;
        if (!present(path)) continue;
        if (part.folder && !isFolder(path)) return path.string() + " is a file, not a folder";
        // Example: target /out/show.gif, where /out/show.gif is a folder, suggests
        // /out/show.gif/name.gif.
        if (!part.folder && isFolder(path))
            return path.string() + " is a folder; name the file to write (such as " + (path / "name").string() +
                   fs::path(place.target).extension().string() + ")";
    }
    return {};
}

std::string existingOutputPart(const OutputPlace& place) {
    const fs::path folder = fs::path(place.target).parent_path();
    for (const OutputPart& part : outputParts(place)) {
        // Shared parts, used by every output of the type in the folder, do not make this output
        // count as existing.
        if (part.shared) continue;
        const fs::path path = folder / part.name;
        if (!present(path)) continue;
        // A container counts only when it holds a known output entry, so a folder holding nothing
        // but the user's files does not.
        if (!part.container) return path.string();
        std::error_code code;
        for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code))
            if (knownContainerChild(place.type, it->path().filename().string())) return it->path().string();
    }
    return {};
}

void removeAbandonedStaging(const std::string& folder) {
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        // Each matcher gives 0 for a name that is not its kind, so the maximum is the one pid
        // found, or 0, which processEnded rejects.
        const pid_t pid = std::max({markedProcess(name, kPartialMark), markedProcess(name, kOldMark),
                                    temporaryFileProcess(name)});
        if (processEnded(pid)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

std::unique_ptr<StagedOutput> StagedOutput::begin(const OutputPlace& place, const std::function<void()>& onWait,
                                                  std::string* error) {
    std::unique_ptr<StagedOutput> staged(new StagedOutput());
    staged->place_ = place;
    const fs::path target(place.target);
    staged->folder_ = target.parent_path().string();
    if (!rotalux::Settings::ensureDirectory(staged->folder_)) {
        if (error) *error = "cannot create the folder " + staged->folder_;
        return nullptr;
    }
    // The flock is taken on the folder's own descriptor, so the lock lasts exactly as long as this
    // object; O_CLOEXEC closes it in programs this process executes.
    staged->lockFd_ = ::open(staged->folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (staged->lockFd_ < 0) {
        if (error) *error = "cannot open the folder " + staged->folder_ + ": " + std::strerror(errno);
        return nullptr;
    }
    // The non-blocking try comes first only so that onWait runs when another run holds the lock;
    // the wait after it retries when a signal interrupts it.
    if (::flock(staged->lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK && onWait) onWait();
        while (::flock(staged->lockFd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                if (error) *error = "cannot lock the folder " + staged->folder_ + ": " + std::strerror(errno);
                return nullptr;
            }
        }
    }
    // Runs under the lock, so no live run in this folder is in the middle of a commit; in any
    // case, only entries of ended processes are removed.
    removeAbandonedStaging(staged->folder_);
    staged->staging_ = rotalux::joinPath(staged->folder_, "." + target.filename().string() + std::string(kPartialMark) +
                                                              std::to_string(::getpid()) + "-" +
                                                              std::to_string(stagingCounter++));
    std::error_code code;
    // create_directory returns false for a name that already exists; that counts as failure, so
    // another run's folder is never reused.
    if (!fs::create_directory(staged->staging_, code) || code) {
        if (error) *error = "cannot create the folder " + staged->staging_ + ": " + code.message();
        // Cleared so the destructor does not delete a folder this run did not create.
        staged->staging_.clear();
        return nullptr;
    }
    // The builder writes the target's own name inside staging, so every outputParts name resolves
    // the same way under staging_ as under folder_.
    staged->buildTarget_ = rotalux::joinPath(staged->staging_, target.filename().string());
    return staged;
}

StagedOutput::~StagedOutput() {
    // Non-empty only when commit did not finish, so a half-built output is dropped. The lock is
    // released after that, keeping the folder locked until the staging folder is gone.
    if (!staging_.empty()) {
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool StagedOutput::commit(std::string* error, const StepHook& hook) {
    const fs::path folder(folder_), staging(staging_);
    for (const OutputPart& part : outputParts(place_)) {
        const fs::path staged = staging / part.name, target = folder / part.name;
        if (present(staged)) {
            if (hook) hook("part " + part.name);
            bool ok = false;
            // Files, and containers with no old folder at the target to merge, take a plain
            // replacement.
            if (!part.container || !isFolder(target)) {
                ok = replaceEntry(staged, target, error);
            } else if (linkForeignEntries(place_.type, target, staged, false)) {
                // The user's files ride along: the folder is exchanged whole.
                if (hook) hook("exchange " + part.name);
                ok = replaceEntry(staged, target, error);
            } else {
                // An entry of the user's could not be linked, so the container is updated entry by
                // entry instead.
                ok = commitContainer(place_.type, staged, target, error, hook);
            }
            if (!ok) return false;
        } else if (!part.shared && present(target)) {
            // A part of the old output that the new one has not (its music file).
            if (hook) hook("remove " + part.name);
            std::error_code ignored;
            // Shared parts stay even when the new output lacks them, since other outputs in the
            // folder use them.
            fs::remove_all(target, ignored);
        }
    }
    if (hook) hook("done");
    std::error_code ignored;
    // Whatever commit swapped out or did not use goes with the staging folder; clearing staging_
    // keeps the destructor from trying again.
    fs::remove_all(staging_, ignored);
    staging_.clear();
    return true;
}

std::string StagedOutput::finalPath(const std::string& path) const {
    const std::string staging = fs::path(buildTarget_).parent_path().string();
    // A path equal to the staging folder, or under it (the next character is '/'), keeps its tail
    // under folder_. For example, "<staging>/show/a.png" becomes "<folder>/show/a.png", while
    // "<staging>x/a.png" is returned unchanged.
    if (staging.empty() || path.compare(0, staging.size(), staging) != 0) return path;
    if (path.size() > staging.size() && path[staging.size()] != '/') return path;
    return folder_ + path.substr(staging.size());
}

}  // namespace Vortiq
