#pragma once
// The import command: an animation loaded from pictures, a folder, a video or a saved
// Pictures output, then published like a recorded one.

#include <string>
#include <vector>

#include "cli/commands.h"

namespace rotalux::cli {

int runImport(const CommandOptions& options, Console& console, const CommandEnvironment& environment);

// What the import options still lack: exactly one source of pictures.
std::string missingImportSource(const CommandOptions& options);

// The .jpg, .jpeg and .png files of the folder (any letter case), by name and then by
// their trailing numbers when the names agree. False with a message when the folder
// cannot be read.
bool picturesOfFolder(const std::string& folder, std::vector<std::string>& pictures, std::string* error);

}  // namespace rotalux::cli
