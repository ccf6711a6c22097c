/*
 * Gives one test its own data root. The constructor ends the Settings singleton, creates a unique
 * folder with mkdtemp and points ROTALUX_DATA_ROOT at it, remembering any earlier value. The
 * destructor undoes these steps in the same order: it ends Settings, restores or unsets the
 * variable, then deletes the folder after granting write permission again. Two helpers write and
 * read whole files in binary mode.
 */
#include "support/temp_data_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/settings.h"

namespace rotalux::test {
namespace fs = std::filesystem;

namespace {

// remove_all needs write and search rights on a directory to delete its entries, so the owner gets
// full rights on the root and on every real directory below it. Directories reached through
// symlinks are skipped. An iterator error ends the walk.
void makeRemovable(const fs::path& root) {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

}  // namespace

TempDataRoot::TempDataRoot() {
    // Ended before the variable changes, so no Settings built against an earlier root carries into
    // this test.
    Settings::destroyInstance();
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "rotalux-test-XXXXXX").string();
    if (ec) pattern = "/tmp/rotalux-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the created folder. A failure is
    // recorded, but the constructor still goes on.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
    path_ = pattern;
    if (const char* previous = std::getenv("ROTALUX_DATA_ROOT")) {
        hadPreviousValue_ = true;
        previousValue_ = previous;
    }
    ::setenv("ROTALUX_DATA_ROOT", path_.c_str(), 1);
}

TempDataRoot::~TempDataRoot() {
    // Ended before the variable is restored, so the next instance is built against the previous
    // root and not this folder.
    Settings::destroyInstance();
    if (hadPreviousValue_)
        ::setenv("ROTALUX_DATA_ROOT", previousValue_.c_str(), 1);
    else
        ::unsetenv("ROTALUX_DATA_ROOT");
    makeRemovable(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDataRoot::file(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

bool writeTextFile(const std::string& path, std::string_view text) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream returned by flush() reports whether opening and writing both succeeded.
    return static_cast<bool>(out.flush());
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopened stream gives an empty iterator range, hence "".
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rotalux::test
