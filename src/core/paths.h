#pragma once
// Where the program's files live on this machine. Each call reads the environment anew;
// the results carry no trailing separator (except the root "/").

#include <string>
#include <string_view>

namespace rotalux {

// The user's data folder: $ROTALUX_DATA_ROOT when set and not empty, else $HOME/Rotalux
// (the home folder from the password database when $HOME is unset).
std::string dataRootFolder();

// The folder of shipped read-only files: $ROTALUX_PROGRAM_DIR when set and not empty,
// else <executable dir>/../share/rotalux when that folder exists (an installed program),
// else the source tree's resources/ folder (running from the build tree).
std::string programFolder();

// The desktop: $XDG_DESKTOP_DIR when set and not empty, else $HOME/Desktop.
std::string desktopFolder();

// folder + "/" + name, without doubling a separator already at the end of folder.
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace rotalux
