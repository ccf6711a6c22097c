#pragma once
// Makes the program's .swf player the current user's handler of .swf files: a desktop
// entry for it and a default in mimeapps.list, under $XDG_DATA_HOME (default
// ~/.local/share) and $XDG_CONFIG_HOME (default ~/.config). Rewriting them with the same
// player changes nothing; other entries of mimeapps.list are kept as they were.

#include <string>

namespace Vortiq {

inline constexpr std::string_view kSwfDesktopEntryName = "rotalux-swfplayer.desktop";

struct SwfAssociationPaths {
    std::string desktopEntry;  // <data home>/applications/rotalux-swfplayer.desktop
    std::string mimeApps;      // <config home>/mimeapps.list
};

// The two files for the current environment; empty paths when neither the XDG variable
// nor $HOME is set.
SwfAssociationPaths swfAssociationPaths();

// The desktop entry's text for the player program.
std::string swfDesktopEntryText(const std::string& playerProgram);
// mimeapps.list's text with the player as the default (and an added association) for the
// .swf types; every other line is kept.
std::string mimeAppsWithSwfDefault(const std::string& currentText);

// Writes both files (only when their text changes). False with a message when a file
// cannot be written; the caller reports nothing, as the association is a convenience.
bool registerSwfAssociation(const std::string& playerProgram, std::string* error = nullptr);

}  // namespace Vortiq
