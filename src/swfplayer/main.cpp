// rotalux-swfplayer FILE.swf | PAGE.html: plays a Flash output in the default browser. The
// file's folder and the browser player of .swf files are served on 127.0.0.1 (that player
// loads its WebAssembly only over http) until nobody has asked for anything for a while.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/paths.h"
#include "publish/flash_local_server.h"
#include "publish/flash_player_launch.h"
#include "publish/flash_text.h"

namespace fs = std::filesystem;

namespace {

// The server stops after this many seconds, ten minutes, without a request.
constexpr int kDefaultIdleSeconds = 600;

int usage() {
    std::fprintf(stderr,
                 "usage: rotalux-swfplayer [--no-browser] [--idle-seconds N] FILE.swf | PAGE.html\n"
                 "Serves the file's folder on 127.0.0.1 and opens it in the default browser.\n");
    return 2;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && Vortiq::startsWithIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

int main(int argc, char** argv) {
    bool openBrowser = true;
    int idleSeconds = kDefaultIdleSeconds;
    std::string file;
    // Arguments are taken in order. A second file, an unknown option, or --idle-seconds with
    // nothing after it prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--no-browser") {
            openBrowser = false;
        } else if (argument == "--idle-seconds" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so such a value is refused along with
            // negative ones.
            idleSeconds = std::atoi(argv[++i]);
            if (idleSeconds <= 0) return usage();
        } else if (file.empty() && !argument.starts_with("--")) {
            file = argument;
        } else {
            return usage();
        }
    }
    if (file.empty()) return usage();
    std::error_code error;
    const fs::path path = fs::absolute(file, error);
    // The extension is tested on the argument as given, ignoring case.
    const bool swf = endsWithIgnoringCase(file, ".swf");
    // The error_code overloads do not throw, so a missing path, a folder or an unresolvable path
    // all end in this message.
    if (error || !fs::is_regular_file(path, error) || (!swf && !endsWithIgnoringCase(file, ".html") &&
                                                       !endsWithIgnoringCase(file, ".htm"))) {
        std::fprintf(stderr, "rotalux-swfplayer: %s is not a .swf file or a page\n", file.c_str());
        return 1;
    }
    const std::string browserPlayer = Vortiq::browserPlayerFolder(rotalux::programFolder());
    if (browserPlayer.empty()) {
        std::fprintf(stderr,
                     "rotalux-swfplayer: the browser player of .swf files (Ruffle) is not installed; "
                     "run scripts/install-flash-toolchain.sh\n");
        return 1;
    }
    const std::string name = path.filename().string();
    // For a .swf the server is given a play page generated for the file name; for a page it is
    // given an empty string.
    Vortiq::LocalFlashServer server(path.parent_path().string(), browserPlayer,
                                    swf ? Vortiq::swfPlayPageText(name) : std::string());
    std::string listenError;
    // Port 0 is passed, and the address in use is taken from origin() afterwards.
    if (!server.listen(0, &listenError)) {
        std::fprintf(stderr, "rotalux-swfplayer: cannot serve on 127.0.0.1: %s\n", listenError.c_str());
        return 1;
    }
    // A .swf is opened at the root address, and a page by its name appended as a URL path segment.
    const std::string address = server.origin() + "/" + (swf ? std::string() : Vortiq::urlPathSegment(name));
    std::printf("%s\n", address.c_str());
    // The flush makes the address visible at once to a program reading standard output through a
    // pipe, before serve blocks.
    std::fflush(stdout);
    if (openBrowser) {
        std::string openError;
        // A browser that cannot be opened is not fatal: the address is printed for manual use and
        // serving continues.
        if (!Vortiq::openWithDesktop(address, &openError))
            std::fprintf(stderr, "rotalux-swfplayer: cannot open the browser (%s); open %s\n", openError.c_str(),
                         address.c_str());
    }
    // Blocks until no request has come for idleSeconds, then the program exits with 0.
    server.serve(std::chrono::seconds(idleSeconds));
    return 0;
}
