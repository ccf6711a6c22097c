#pragma once
// rotalux-cli as a function: the table of subcommands, each with its options, usage and
// action. main() only hands over the arguments and the streams, so tests run the whole
// command in-process.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_options.h"
#include "cli/source_factory.h"

namespace rotalux::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Console {
    std::ostream& out;
    std::ostream& err;
    bool terminal = false;  // out is a terminal: progress is redrawn in place
};

// What the commands use from outside; tests replace the sources.
struct CommandEnvironment {
    SourceFactory makeSource = cli::makeSource;
};

struct Command {
    std::string_view name;
    std::string_view arguments;  // the usage after the name
    std::string_view summary;
    std::vector<std::string_view> options;
    // What the parsed options still lack (empty when they are complete); may be null.
    std::string (*validate)(const CommandOptions& options);
    int (*run)(const CommandOptions& options, Console& console, const CommandEnvironment& environment);
};

const std::vector<Command>& commands();
const Command* findCommand(std::string_view name);

// Runs the command line (without the program name) and returns the exit status: 0 done,
// 1 the recording or the save failed, 2 the command line is wrong.
int runCommandLine(std::span<const std::string> args, Console& console,
                   const CommandEnvironment& environment = {});

}  // namespace rotalux::cli
