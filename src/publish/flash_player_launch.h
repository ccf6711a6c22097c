#pragma once
// Playing Flash outputs on this system: the program's .swf player (rotalux-swfplayer, which
// serves a .swf or a page and the browser player of .swf files on 127.0.0.1 and opens the
// page in the default browser), where it and the browser player are found, and the
// "播放动画" action of the save confirmation.

#include <string>

#include "publish/flash_builder.h"
#include "publish/save_types.h"

namespace rotalux {
class Settings;
}

namespace Vortiq {

inline constexpr std::string_view kSwfPlayerName = "rotalux-swfplayer";

// The player program: $ROTALUX_SWFPLAYER when set, else rotalux-swfplayer beside the
// running program, else the one of this build tree, else the name for a PATH search.
std::string swfPlayerProgram();

// The folder of the browser player's files (ruffle.js and its WebAssembly):
// $ROTALUX_RUFFLE_DIR when set, else the Flash tools folder's "ruffle"
// (${ROTALUX_TOOLS_DIR:-$HOME/.cache/rotalux-tools}/flash/ruffle), else the program
// folder's "Flash/ruffle", else the browser tests' npm package. Empty when none holds
// ruffle.js.
std::string browserPlayerFolder(const std::string& programFolder);

// Starts the player on a .swf or a page, not waiting for it.
bool openWithSwfPlayer(const std::string& path, std::string* error = nullptr);
// Opens a file or folder with the desktop's default application (xdg-open).
bool openWithDesktop(const std::string& path, std::string* error = nullptr);

// "播放动画": a single-file Flash output is played by the .swf player, the folder form by
// opening its last preview page, other outputs with the desktop. Empty on success, else the
// message to show.
struct PlayOpeners {
    FileOpener swfPlayer;
    FileOpener desktop;
};
std::string playAnimation(rotalux::Settings& settings, SaveType type, bool singleSwf, const std::string& outputPath,
                          const PlayOpeners& openers);
std::string playAnimation(rotalux::Settings& settings, SaveType type, bool singleSwf, const std::string& outputPath);

}  // namespace Vortiq
