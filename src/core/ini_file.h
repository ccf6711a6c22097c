#pragma once
// The INI store behind the settings: private-profile rules over a plain text file.
//
// Reading: section and key names match without regard to letter case; blanks around
// names and values are trimmed; one pair of enclosing quotes ("..." or '...') is removed
// from a value; the first matching section and, inside it, the first matching key win.
// Lines that are neither a section header nor "key=value" (comments, blank lines, text
// without '=') are not keys. Lines before the first section belong to no section.
//
// Writing changes only the value of the first matching key, or adds the key at the end
// of the first matching section, or adds the section at the end of the file; every other
// byte stays as it was, including the file's line ends (LF for a new file). A write goes
// to a temporary file in the same folder that is flushed to disk and then renamed over
// the old one, under a process-wide lock, so concurrent writers never lose or tear a line
// and a crash leaves either the old or the new file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace rotalux {

// Files larger than this are not INI files we wrote; they are treated as unreadable, so
// reads give defaults and writes fail instead of rewriting (and maybe truncating) them.
inline constexpr std::size_t kMaxIniFileBytes = 4 * 1024 * 1024;

// The rules on text in memory, apart from any file.
namespace ini {
// The value of section/key, trimmed and unquoted; nullopt when there is no such key.
std::optional<std::string> findValue(std::string_view text, std::string_view section, std::string_view key);
// The text with section/key set to value (see the rules above). Returns nullopt when the
// names or the value cannot be stored: an empty name, a line break in any of them, '=' in
// the key, ']' in the section or a key name starting with '[', ';' or '#'.
std::optional<std::string> withValue(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view value);
// The leading decimal number of value (blanks skipped, optional sign, clamped to the int
// range); 0 when the value starts otherwise.
int leadingInt(std::string_view value);
}  // namespace ini

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The stored value (possibly empty); nullopt when the key is missing or the file is
    // missing, unreadable or too large.
    std::optional<std::string> read(std::string_view section, std::string_view key) const;
    // The stored value, or def when read() finds nothing.
    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // The leading decimal number of the stored value; def when the key is missing or its
    // value is empty (as the platform's private-profile integer read does).
    int readInt(std::string_view section, std::string_view key, int def) const;

    // Sets section/key = value atomically. False, with the file untouched, when the names
    // or value cannot be stored (see ini::withValue), the file exists but cannot be read or
    // is too large, or the folder cannot be written. A missing file is created.
    bool write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::string path_;
};

// Writes contents to path through a temporary file in the same folder that is flushed
// to disk before it takes the name, so readers see the old or the new file, never a part.
// With replaceExisting false the call fails, leaving it alone, when path already exists.
// An existing file keeps its permission bits; a symbolic link is written through.
bool writeFileAtomically(const std::string& path, std::string_view contents, bool replaceExisting = true);

// The whole file when it exists, is a regular file and is at most maxBytes long.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes = kMaxIniFileBytes);

}  // namespace rotalux
