/*
 * Makes a player program the .swf handler for the current user by writing a desktop entry and
 * editing mimeapps.list under the XDG data and config folders. The texts come from pure functions
 * (swfDesktopEntryText, mimeAppsWithSwfDefault), and registerSwfAssociation writes each one only
 * when it differs from what is on disk, through a temporary file renamed into place. The edit of
 * mimeapps.list works line by line: it finds each section, rewrites the lines of the two .swf
 * types, adds the missing ones and keeps every other line as it was.
 */
#include "publish/swf_association.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/paths.h"
#include "core/settings.h"
#include "publish/flash_text.h"

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

// The type that names .swf files, and the older name still used by many systems.
constexpr std::string_view kSwfTypes[] = {"application/x-shockwave-flash", "application/vnd.adobe.flash.movie"};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string xdgFolder(const char* variable, std::string_view homeRelative) {
    // A variable counts only when it holds an absolute path; otherwise the folder under HOME is
    // used, and the result is empty when HOME is unset too.
    if (std::string value = environment(variable); !value.empty() && value.front() == '/') return value;
    const std::string home = environment("HOME");
    return home.empty() ? std::string() : rotalux::joinPath(home, homeRelative);
}

// One argument of an Exec line: quoted, with the characters that the quoting and the
// desktop file's own escaping give meaning to escaped, and % doubled.
std::string execArgument(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
            case '`':
            // Two layers of escaping are applied: inside the quotes these characters need a
            // backslash, and the file's string escaping turns two backslashes into one. For
            // example, a$b is written as "a\\$b".
            case '$': quoted += "\\\\"; quoted += c; break;  // \\ in the file reads as one backslash
            // A literal backslash becomes four in the file: the string escaping halves them to
            // two, and the quoting halves them to one.
            case '\\': quoted += "\\\\\\\\"; break;
            // % starts a field code such as %f, so a literal one is doubled.
            case '%': quoted += "%%"; break;
            // A newline would end the Exec line, so it becomes a space.
            case '\n': quoted += ' '; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file leaves text as it was and returns false.
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Written beside the target and renamed over it; untouched when the text is already there.
bool writeIfChanged(const std::string& path, const std::string& text, std::string* error) {
    std::string current;
    // Equal content skips the write entirely, so the file is not touched.
    if (readFile(path, current) && current == text) return true;
    if (!rotalux::Settings::ensureDirectory(fs::path(path).parent_path().string())) {
        if (error) *error = "cannot create the folder of " + path;
        return false;
    }
    // The .part file lies in the same folder, so the rename replaces the target in one step and
    // readers never see half a file.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // flush reports write errors before the stream closes, so a full disk is caught before the
        // rename.
        if (!out.flush()) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    std::error_code renameError;
    fs::rename(temporary, path, renameError);
    if (renameError) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        if (error) *error = "cannot write " + path + ": " + renameError.message();
        return false;
    }
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Strips a trailing CR so that header and key comparisons work on CRLF files; the lines
        // are joined again with LF only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The .swf type a line sets, or empty.
std::string swfKeyOf(const std::string& line) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return {};
    // Keys match after the spaces and tabs around them are trimmed, and the rewritten line drops
    // that padding.
    const std::string key = trimmed(std::string_view(line).substr(0, equals));
    for (std::string_view type : kSwfTypes)
        if (key == type) return key;
    return {};
}

using ValueRule = std::string (*)(const std::string& oldValue);

// The section's .swf keys rewritten by the rule where they are, missing ones added after
// the section's last entry; a missing section is appended.
void setSwfKeys(std::vector<std::string>& file, std::string_view section, ValueRule rule) {
    const std::string header = "[" + std::string(section) + "]";
    size_t start = file.size();
    for (size_t i = 0; i < file.size(); ++i)
        if (trimmed(file[i]) == header) {
            start = i;
            break;
        }
    if (start == file.size()) {
        // Keeps a blank line between the previous section and the appended header.
        if (!file.empty() && !trimmed(file.back()).empty()) file.emplace_back();
        file.push_back(header);
        start = file.size() - 1;
    }
    size_t end = start + 1;
    while (end < file.size() && !trimmed(file[end]).starts_with("[")) ++end;
    std::vector<std::string_view> missing(std::begin(kSwfTypes), std::end(kSwfTypes));
    for (size_t i = start + 1; i < end; ++i) {
        const std::string key = swfKeyOf(file[i]);
        if (key.empty()) continue;
        // Every line of a type is rewritten, so a key repeated in the section is rewritten each
        // time.
        file[i] = key + "=" + rule(trimmed(std::string_view(file[i]).substr(file[i].find('=') + 1)));
        std::erase(missing, std::string_view(key));
    }
    size_t insertAt = end;
    while (insertAt > start + 1 && trimmed(file[insertAt - 1]).empty()) --insertAt;
    for (std::string_view type : missing) {
        // Example: an empty file gets "[Default Applications]" with both types set to the entry
        // list, then a blank line and "[Added Associations]" with the same two keys.
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(insertAt), std::string(type) + "=" + rule({}));
        ++insertAt;
    }
}

// The list form of a single entry: the desktop entry's name followed by the ';' that ends each
// item.
std::string entryList() { return std::string(kSwfDesktopEntryName) + ";"; }

std::string onlyThePlayer(const std::string&) { return entryList(); }

// The player first, the user's other choices kept after it.
std::string playerFirst(const std::string& oldValue) {
    // Example: "a.desktop; <player>;;b.desktop" becomes "<player>;a.desktop;b.desktop;", with
    // blank items dropped and the player not repeated.
    std::string value = entryList();
    size_t start = 0;
    while (start < oldValue.size()) {
        size_t end = oldValue.find(';', start);
        if (end == std::string::npos) end = oldValue.size();
        const std::string entry = trimmed(std::string_view(oldValue).substr(start, end - start));
        if (!entry.empty() && entry != kSwfDesktopEntryName) value += entry + ";";
        start = end + 1;
    }
    return value;
}

}  // namespace

SwfAssociationPaths swfAssociationPaths() {
    SwfAssociationPaths paths;
    // A path stays empty when neither its variable nor HOME gives a folder; registerSwfAssociation
    // reports that before writing anything.
    if (std::string data = xdgFolder("XDG_DATA_HOME", ".local/share"); !data.empty())
        paths.desktopEntry = rotalux::joinPath(rotalux::joinPath(data, "applications"), kSwfDesktopEntryName);
    if (std::string config = xdgFolder("XDG_CONFIG_HOME", ".config"); !config.empty())
        paths.mimeApps = rotalux::joinPath(config, "mimeapps.list");
    return paths;
}

std::string swfDesktopEntryText(const std::string& playerProgram) {
    std::string types;
    for (std::string_view type : kSwfTypes) types += std::string(type) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Rotalux SWF player\n"
           "Name[zh_CN]=Rotalux Flash播放器\n"
           "Comment=Plays .swf files in the web browser\n"
           "Exec=" + execArgument(playerProgram) + " %f\n"
           "Icon=application-x-shockwave-flash\n"
           "MimeType=" + types + "\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::string mimeAppsWithSwfDefault(const std::string& currentText) {
    std::vector<std::string> file = lines(currentText);
    setSwfKeys(file, "Default Applications", onlyThePlayer);
    setSwfKeys(file, "Added Associations", playerFirst);
    std::string text;
    for (const std::string& line : file) text += line + "\n";
    return text;
}

bool registerSwfAssociation(const std::string& playerProgram, std::string* error) {
    const SwfAssociationPaths paths = swfAssociationPaths();
    if (paths.desktopEntry.empty() || paths.mimeApps.empty()) {
        if (error) *error = "neither the XDG folders nor HOME are set";
        return false;
    }
    // The desktop entry is written first, so the name that mimeapps.list points to exists before
    // the defaults change; a failure here stops before mimeapps.list is touched.
    if (!writeIfChanged(paths.desktopEntry, swfDesktopEntryText(playerProgram), error)) return false;
    std::string current;
    // The result is ignored on purpose: a missing mimeapps.list leaves current empty, and the new
    // file is built from nothing.
    readFile(paths.mimeApps, current);
    return writeIfChanged(paths.mimeApps, mimeAppsWithSwfDefault(current), error);
}

}  // namespace Vortiq
