#include "core/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace rotalux {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && isQuote(v.front()) && v.front() == v.back()) return v.substr(1, v.size() - 2);
    return v;
}

enum class LineKind { Other, Section, Key };

// One line of the text: where it starts, where its content ends (before "\r\n" or "\n")
// and where the next line starts.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed, quotes still on
    std::size_t afterEquals = 0;
};

Line classify(std::string_view text, std::size_t begin) {
    Line line;
    line.begin = begin;
    std::size_t newline = text.find('\n', begin);
    line.end = newline == std::string_view::npos ? text.size() : newline + 1;
    line.contentEnd = newline == std::string_view::npos ? text.size() : newline;
    if (line.contentEnd > begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;

    std::string_view content = trim(text.substr(begin, line.contentEnd - begin));
    if (content.empty() || content.front() == ';' || content.front() == '#') return line;
    if (content.front() == '[') {
        std::string_view inner = content.substr(1);
        line.kind = LineKind::Section;
        line.name = trim(inner.substr(0, inner.find(']')));
        return line;
    }
    std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return line;
    line.name = trim(content.substr(0, equals));
    if (line.name.empty()) return line;
    line.kind = LineKind::Key;
    line.value = trim(content.substr(equals + 1));
    line.afterEquals = static_cast<std::size_t>(content.data() - text.data()) + equals + 1;
    return line;
}

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        lines.push_back(classify(text, pos));
        pos = lines.back().end;
    }
    return lines;
}

// The header line of the first section named `section` (npos when absent) and the index
// of the line that ends it.
struct SectionSpan {
    std::size_t header = std::string_view::npos;
    std::size_t last = 0;
};

SectionSpan findSection(const std::vector<Line>& lines, std::string_view section) {
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section) continue;
        if (span.header != std::string_view::npos) {
            span.last = i;
            return span;
        }
        if (equalNoCase(lines[i].name, section)) span.header = i;
    }
    span.last = lines.size();
    return span;
}

std::string_view lineEndOf(std::string_view text) {
    std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') return "\r\n";
    return "\n";
}

bool hasLineBreak(std::string_view s) {
    return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

bool storableNames(std::string_view section, std::string_view key, std::string_view value) {
    section = trim(section);
    key = trim(key);
    if (section.empty() || key.empty()) return false;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
    return key.front() != '[' && key.front() != ';' && key.front() != '#';
}

// A value that reading would change (outer blanks, enclosing quotes) is stored quoted.
std::string storedForm(std::string_view value) {
    if (trim(value) == value && unquote(value) == value) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

std::mutex& iniWriteMutex() {
    static std::mutex mutex;
    return mutex;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The path a write should replace: the target of a symbolic link, so the link survives.
std::string resolvedTarget(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : target.string();
}

// Contents of an existing file, "" for a missing one, nullopt when it exists but must
// not be rewritten (unreadable, too large, not a regular file).
std::optional<std::string> loadForRewrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    return readSmallFile(path);
}

}  // namespace

namespace ini {

std::optional<std::string> findValue(std::string_view text, std::string_view section, std::string_view key) {
    section = trim(section);
    key = trim(key);
    std::vector<Line> lines = splitLines(text);
    SectionSpan span = findSection(lines, section);
    if (span.header == std::string_view::npos) return std::nullopt;
    for (std::size_t i = span.header + 1; i < span.last; ++i)
        if (lines[i].kind == LineKind::Key && equalNoCase(lines[i].name, key)) return std::string(unquote(lines[i].value));
    return std::nullopt;
}

std::optional<std::string> withValue(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view value) {
    if (!storableNames(section, key, value)) return std::nullopt;
    section = trim(section);
    key = trim(key);
    const std::string stored = storedForm(value);
    const std::string_view eol = lineEndOf(text);
    std::vector<Line> lines = splitLines(text);
    SectionSpan span = findSection(lines, section);

    std::string out;
    out.reserve(text.size() + section.size() + key.size() + stored.size() + 8);
    if (span.header == std::string_view::npos) {
        out.append(text);
        if (!out.empty() && out.back() != '\n') out.append(eol);
        if (!lines.empty() && !trim(text.substr(lines.back().begin, lines.back().contentEnd - lines.back().begin)).empty())
            out.append(eol);
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(stored).append(eol);
        return out;
    }

    for (std::size_t i = span.header + 1; i < span.last; ++i) {
        const Line& line = lines[i];
        if (line.kind != LineKind::Key || !equalNoCase(line.name, key)) continue;
        out.append(text.substr(0, line.afterEquals));
        out.append(stored);
        out.append(text.substr(line.contentEnd));
        return out;
    }

    // A new key goes after the section's last non-blank line, before any blank lines
    // that separate it from the next section.
    std::size_t anchor = span.header;
    for (std::size_t i = span.header + 1; i < span.last; ++i)
        if (!trim(text.substr(lines[i].begin, lines[i].contentEnd - lines[i].begin)).empty()) anchor = i;
    const Line& after = lines[anchor];
    out.append(text.substr(0, after.end));
    if (after.end == after.contentEnd) out.append(eol);  // the anchor was the last line, without a line end
    out.append(key).append("=").append(stored).append(eol);
    out.append(text.substr(after.end));
    return out;
}

int leadingInt(std::string_view value) {
    value = trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    int64_t magnitude = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t{INT_MAX} + 1) magnitude = int64_t{INT_MAX} + 1;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result > INT_MAX) return INT_MAX;
    return static_cast<int>(result);
}

}  // namespace ini

std::optional<std::string> IniFile::read(std::string_view section, std::string_view key) const {
    std::optional<std::string> text = readSmallFile(path_);
    if (!text) return std::nullopt;
    return ini::findValue(*text, section, key);
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    std::optional<std::string> value = read(section, key);
    return value ? std::move(*value) : std::string(def);
}

int IniFile::readInt(std::string_view section, std::string_view key, int def) const {
    std::optional<std::string> value = read(section, key);
    if (!value || value->empty()) return def;
    return ini::leadingInt(*value);
}

namespace {

// The window and the command line run side by side on one settings file, and each writer
// replaces the file by a rename. A lock on the file's current inode, checked again once it is
// held, makes their read-modify-write cycles take turns, so no process drops another's keys.
// Without a file to lock (missing, unreadable, not a regular file) the write goes on unlocked
// and decides by itself.
class FileReplacementLock {
public:
    explicit FileReplacementLock(const std::string& path) {
        // Each retry means another writer has just finished, so the loop ends.
        for (;;) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd_ < 0) return;
            struct stat held {};
            if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode) || !lock()) {
                release();
                return;
            }
            struct stat current {};
            if (::stat(path.c_str(), &current) == 0 && current.st_dev == held.st_dev &&
                current.st_ino == held.st_ino)
                return;
            release();  // replaced while we waited: lock the file that is there now
        }
    }
    ~FileReplacementLock() { release(); }
    FileReplacementLock(const FileReplacementLock&) = delete;
    FileReplacementLock& operator=(const FileReplacementLock&) = delete;

private:
    bool lock() {
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

}  // namespace

bool IniFile::write(std::string_view section, std::string_view key, std::string_view value) const {
    std::lock_guard<std::mutex> lock(iniWriteMutex());
    const std::string target = resolvedTarget(path_);
    const FileReplacementLock otherProcesses(target);
    std::optional<std::string> text = loadForRewrite(target);
    if (!text) return false;
    std::optional<std::string> updated = ini::withValue(*text, section, key, value);
    if (!updated) return false;
    if (*updated == *text) return true;
    return writeFileAtomically(target, *updated);
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: a FIFO planted under the name must not hang the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > maxBytes) return std::nullopt;  // grew while being read
    }
    return data;
}

bool writeFileAtomically(const std::string& path, std::string_view contents, bool replaceExisting) {
    const std::string target = resolvedTarget(path);
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!replaceExisting || !S_ISREG(st.st_mode)) return false;
        mode = st.st_mode & 07777;
    }

    std::string temp = target + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        // link() refuses an existing name, which makes "create only if missing" atomic.
        ok = replaceExisting ? ::rename(temp.c_str(), target.c_str()) == 0 : ::link(temp.c_str(), target.c_str()) == 0;
    }
    if (!ok || !replaceExisting) ::unlink(temp.c_str());
    if (!ok) return false;

    std::string folder = std::filesystem::path(target).parent_path().string();
    int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // best effort: makes the new name itself durable
        ::close(dirFd);
    }
    return true;
}

}  // namespace rotalux
