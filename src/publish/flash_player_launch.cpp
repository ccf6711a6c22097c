/*
 * Finds and starts the external programs that show a published animation. swfPlayerProgram and
 * browserPlayerFolder each try, in a fixed order, environment variables, places beside the running
 * program and build-time paths. openWithSwfPlayer and openWithDesktop start a detached process.
 * playAnimation chooses what to open, the last Flash preview page or the output file, and which
 * opener opens it.
 */
#include "publish/flash_player_launch.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/settings.h"
#include "publish/flash_process.h"

namespace fs = std::filesystem;

namespace Vortiq {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

bool isFile(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && fs::is_regular_file(path, ignored);
}

std::string runningProgramFolder() {
    std::error_code error;
    // Reads the running program's own path, which exists on Linux's /proc.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

std::string swfPlayerProgram() {
    // A configured player is returned without checking that it exists or can be run.
    if (std::string configured = environment("ROTALUX_SWFPLAYER"); !configured.empty()) return configured;
    if (std::string folder = runningProgramFolder(); !folder.empty()) {
        const std::string beside = rotalux::joinPath(folder, kSwfPlayerName);
        if (isExecutable(beside)) return beside;
    }
#ifdef ROTALUX_SWFPLAYER_BUILD_PATH
    if (isExecutable(ROTALUX_SWFPLAYER_BUILD_PATH)) return ROTALUX_SWFPLAYER_BUILD_PATH;
#endif
    // When nothing else is found, the bare program name is returned for startDetached to start.
    return std::string(kSwfPlayerName);
}

std::string browserPlayerFolder(const std::string& programFolder) {
    std::vector<std::string> candidates;
    if (std::string configured = environment("ROTALUX_RUFFLE_DIR"); !configured.empty()) candidates.push_back(configured);
    std::string tools = environment("ROTALUX_TOOLS_DIR");
    // Without ROTALUX_TOOLS_DIR, the tools folder defaults to $HOME/.cache/rotalux-tools.
    if (tools.empty() && !environment("HOME").empty()) tools = rotalux::joinPath(environment("HOME"), ".cache/rotalux-tools");
    if (!tools.empty()) candidates.push_back(rotalux::joinPath(tools, "flash/ruffle"));
    candidates.push_back(rotalux::joinPath(programFolder, "Flash/ruffle"));
    if (std::string source = environment("ROTALUX_SOURCE_DIR"); !source.empty())
        candidates.push_back(rotalux::joinPath(source, "tests/browser/node_modules/@ruffle-rs/ruffle"));
#ifdef ROTALUX_SOURCE_TREE_DIR
    candidates.push_back(rotalux::joinPath(ROTALUX_SOURCE_TREE_DIR, "tests/browser/node_modules/@ruffle-rs/ruffle"));
#endif
    // The first candidate that contains ruffle.js wins. If none does, the result is empty.
    for (const std::string& folder : candidates)
        if (isFile(rotalux::joinPath(folder, "ruffle.js"))) return folder;
    return {};
}

bool openWithSwfPlayer(const std::string& path, std::string* error) {
    return startDetached({swfPlayerProgram(), path}, error);
}

bool openWithDesktop(const std::string& path, std::string* error) { return startDetached({"xdg-open", path}, error); }

std::string playAnimation(rotalux::Settings& settings, SaveType type, bool singleSwf, const std::string& outputPath,
                          const PlayOpeners& openers) {
    std::string error;
    // The Flash folder form is played from the preview page recorded by the last build, not from
    // outputPath.
    if (type == SaveType::flash && !singleSwf) return FlashBuilder(settings).openLastPreview(openers.swfPlayer);
    const FileOpener& open = type == SaveType::flash ? openers.swfPlayer : openers.desktop;
    // Other types, and a single Flash .swf, open outputPath itself. Empty means success.
    if (!open(outputPath, &error)) return error.empty() ? "cannot open " + outputPath : error;
    return {};
}

std::string playAnimation(rotalux::Settings& settings, SaveType type, bool singleSwf, const std::string& outputPath) {
    return playAnimation(settings, type, singleSwf, outputPath, {openWithSwfPlayer, openWithDesktop});
}

}  // namespace Vortiq
