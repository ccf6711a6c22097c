/*
 * Provides the filesystem work of the outputs: recursive copy and delete of folders, line-based
 * reading of text files, and byte-exact writing and copying of single files. Folder walks use
 * error_code overloads and skip failing entries instead of throwing, while the single-file calls
 * report success as a bool.
 */
#include "storage/file_utilities.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

// The longest line the reader keeps, as the fixed line buffer of the stored format allowed.
constexpr size_t kMaxLineLength = 2999;

struct FileCloser {
    // Lets unique_ptr close the file on every early return.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void makeWritable(const fs::path& path) {
    std::error_code ignored;
    // Adds owner read, write and execute so that read-only entries can be removed; a failure is
    // ignored.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
}

}  // namespace

void copyFolder(const std::string& source, const std::string& target, bool failIfExists) {
    if (source.empty()) return;
    std::error_code error;
    fs::create_directories(target, error);
    // The walk stops at the first error while opening or advancing the iterator.
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const fs::path& from = it->path();
        fs::path to = fs::path(target) / from.filename();
        std::error_code entryError;
        // Subfolders recurse with the same option; an entry whose type cannot be read is copied as
        // a file.
        if (it->is_directory(entryError)) {
            copyFolder(from.string(), to.string(), failIfExists);
        } else {
            auto options = failIfExists ? fs::copy_options::skip_existing : fs::copy_options::overwrite_existing;
            fs::copy_file(from, to, options, entryError);
        }
    }
}

void deleteFolder(const std::string& path) {
    if (path.empty()) return;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        makeWritable(it->path());
        // is_directory follows links, so the symlink test keeps a link to a folder from being
        // emptied through it; the link itself is removed.
        if (it->is_directory(entryError) && !it->is_symlink(entryError))
            deleteFolder(it->path().string());
        else
            fs::remove(it->path(), entryError);
    }
    // If any entry could not be removed, removing the folder fails silently.
    fs::remove(path, error);
}

bool readTextLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        // Only one trailing CR is dropped, so CRLF and LF files read alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An overlong line stops the reading; the lines before it are kept and the call still
        // returns true.
        if (line.size() > kMaxLineLength) break;
        lines.push_back(line);
    }
    return true;
}

bool writeTextFile(const std::string& text, const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // release hands the handle to fclose so it is not closed twice; a failed close, such as a
    // failed flush, also returns false.
    return std::fclose(file.release()) == 0 && written;
}

bool copyFileReplacing(const std::string& source, const std::string& target) {
    std::error_code error;
    // An existing target is replaced; any copy error returns false.
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) && !error;
}

}  // namespace Vortiq
