// rotalux-cli: records turntable animations without the desktop window.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    rotalux::cli::Console console{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1};
    return rotalux::cli::runCommandLine(args, console);
}
