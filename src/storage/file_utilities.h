#pragma once
// Folder and text-file helpers shared by the outputs. Individual failures inside a folder
// walk are ignored (the callers check what matters to them); nothing here throws.

#include <string>
#include <vector>

namespace Vortiq {

// Copies every entry of source into target (created when missing), folders recursively.
// Nothing happens when source is empty. With failIfExists an existing file is kept.
void copyFolder(const std::string& source, const std::string& target, bool failIfExists);

// Empties the folder recursively (making read-only entries writable first) and removes
// it. Nothing happens when path is empty.
void deleteFolder(const std::string& path);

// The file's lines without their line ends (a CR before the LF is dropped too). A line of
// 3000 characters or more ends the reading without being added. False, lines untouched,
// when the file cannot be opened.
bool readTextLines(const std::string& path, std::vector<std::string>& lines);

// Writes exactly the text's bytes, replacing the file. False when it cannot be written.
bool writeTextFile(const std::string& text, const std::string& path);

// Copies one file, replacing the target; false when it could not be copied.
bool copyFileReplacing(const std::string& source, const std::string& target);

}  // namespace Vortiq
