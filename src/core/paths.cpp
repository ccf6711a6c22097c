/*
 * Works out the folders the program uses: the data root, the resource folder and the desktop. Each
 * first takes an environment variable. Otherwise it falls back to the home folder (from HOME or
 * the password database), the folder beside the running executable, or a build-time default.
 */
#include "core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#ifndef ROTALUX_SOURCE_RESOURCES_DIR
// This default is relative, so it resolves against whatever the current folder is.
#define ROTALUX_SOURCE_RESOURCES_DIR "resources"
#endif

namespace rotalux {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return withoutTrailingSeparators(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it sets no limit, so a fixed 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A zero return with found still null means the user has no entry, which falls through to the
    // last resort.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return withoutTrailingSeparators(found->pw_dir);
    return "/tmp";  // no home at all (a bare service account): still somewhere writable
}

std::string executableFolder() {
    std::error_code ec;
    // Any error, such as no /proc, gives an empty string, and the caller then skips the installed
    // layout.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // joinPath("a", "b") and joinPath("a/", "b") both give "a/b"; an empty folder gives just the
    // name.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// A folder named relative to the current one, made absolute: its paths end up in generated
// sources and command files that run from other folders.
static std::string absoluteFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    return ec ? folder : withoutTrailingSeparators(absolute.lexically_normal().string());
}

std::string dataRootFolder() {
    std::string root = environment("ROTALUX_DATA_ROOT");
    if (!root.empty()) return absoluteFolder(withoutTrailingSeparators(root));
    return joinPath(homeFolder(), "Rotalux");
}

std::string programFolder() {
    std::string folder = environment("ROTALUX_PROGRAM_DIR");
    if (!folder.empty()) return absoluteFolder(withoutTrailingSeparators(folder));
    std::string exeFolder = executableFolder();
    if (!exeFolder.empty()) {
        std::error_code ec;
        std::filesystem::path installed = std::filesystem::path(exeFolder) / ".." / "share" / "rotalux";
        if (std::filesystem::is_directory(installed, ec)) {
            std::filesystem::path canonical = std::filesystem::weakly_canonical(installed, ec);
            // If canonicalising fails, lexical normalisation still removes the "..".
            return (ec ? installed.lexically_normal() : canonical).string();
        }
    }
    return withoutTrailingSeparators(ROTALUX_SOURCE_RESOURCES_DIR);
}

std::string desktopFolder() {
    std::string desktop = environment("XDG_DESKTOP_DIR");
    if (!desktop.empty()) return withoutTrailingSeparators(desktop);
    return joinPath(homeFolder(), "Desktop");
}

}  // namespace rotalux
