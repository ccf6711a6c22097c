/*
 * Dispatches a rotalux-cli command line through a static table of commands, each holding its
 * usage, summary, accepted options, an optional validator and the function that runs it.
 * runCommandLine handles help requests first. It then parses the remaining arguments with
 * parseOptions against that command's option names, lets validate report what is still missing,
 * and only then calls run. Every usage problem goes through usageError, which writes to the error
 * stream and returns status 2, so nothing here exits the process.
 */
#include "cli/commands.h"

#include <algorithm>
#include <memory>

#include "cli/event_reporters.h"
#include "cli/import_command.h"
#include "cli/record_command.h"

namespace rotalux::cli {

namespace {

constexpr std::string_view kProgram = "rotalux-cli";

// Declared ahead because the "help" entry of the command table stores its address before its
// definition.
int runHelp(const CommandOptions&, Console& console, const CommandEnvironment&);

// A command's own options followed by those that choose and shape the outputs, which
// record and import share.
std::vector<std::string_view> withPublishOptions(std::vector<std::string_view> options) {
    // Appended after the command's own names, so record and import accept the same publish and
    // edit options without repeating the list.
    for (std::string_view name : {"--publish", "--frames", "--size", "--quality", "--scale", "--direction", "--delay",
                                  "--max-size", "--logo", "--logo-text", "--music", "--overwrite", "--start",
                                  "--adjust", "--crop", "--rotate", "--flip", "--erase-background"})
        options.push_back(name);
    return options;
}

const std::vector<Command>& commandTable() {
    // Built once on first use; findCommand hands out pointers into this static vector, which stay
    // valid for the rest of the program.
    static const std::vector<Command> table = {
        {"record",
         "--source demo|video:FILE|webcam:N|canon[:PORT]|nikon[:PORT] [--set Section.Key=Value]... [--fast] [--json] [--out DIR] "
         "[--seconds N] [--hand] [--publish TYPE:PATH]... [publish options]",
         "record one turn (or, with --hand, a sequence by hand) and save or publish its pictures",
         withPublishOptions({"--source", "--set", "--fast", "--json", "--out", "--seconds", "--hand"}),
         [](const CommandOptions& o) {
             // A lambda without captures converts to the validate function pointer; an empty
             // string means the options are complete.
             return o.source.kind == SourceKind::none ? std::string("record needs --source") : std::string();
         },
         runRecord},
        {"import",
         "(--pictures FILE... | --folder DIR | --video FILE | --animation FILE.xml) [--set Section.Key=Value]... "
         "[--json] [--out DIR] [--publish TYPE:PATH]... [publish options]",
         "import an animation from pictures, a video or a saved animation and publish it",
         withPublishOptions({"--pictures", "--folder", "--video", "--animation", "--set", "--json", "--out"}),
         missingImportSource, runImport},
        {"demo", "[--fast] [--out DIR] [--overwrite]", "record a short turn of the built-in demo turntable",
         {"--fast", "--out", "--overwrite"},
         nullptr, runDemo},
        {"help", "[COMMAND]", "show this help, or the options of one command", {}, nullptr, runHelp},
    };
    return table;
}

std::string usageLine(const Command& command) {
    return "usage: " + std::string(kProgram) + " " + std::string(command.name) + " " + std::string(command.arguments);
}

void printOverview(std::ostream& out) {
    out << "usage: " << kProgram << " COMMAND [OPTIONS]\n\n"
        << "Records 360-degree product animations from a turntable in front of a camera.\n\nCommands:\n";
    for (const Command& command : commandTable()) {
        std::string name = "  " + std::string(command.name);
        // Pads "  name" to 12 columns so the summaries line up, e.g. "  record" (8 characters)
        // gets 4 blanks; a longer text would be cut to 12.
        name.resize(12, ' ');
        out << name << command.summary << '\n';
    }
    out << "\nRun '" << kProgram << " help COMMAND' for a command's options.\n"
        << "Settings and recordings live under $ROTALUX_DATA_ROOT (default ~/Rotalux).\n";
}

void printCommandHelp(const Command& command, std::ostream& out) {
    out << usageLine(command) << "\n\n" << command.summary << ".\n";
    if (!command.options.empty()) out << "\nOptions:\n" << describeOptions(command.options);
}

// Ignores its options and environment and always succeeds, whether reached by "--help", "-h" or a
// bare "help".
int runHelp(const CommandOptions&, Console& console, const CommandEnvironment&) {
    printOverview(console.out);
    return kExitSuccess;
}

// command is null when the command itself is missing or unknown, so only the generic usage line
// and the hint to try --help can be shown.
int usageError(Console& console, const std::string& message, const Command* command) {
    console.err << kProgram << ": " << message << '\n';
    if (command != nullptr)
        console.err << usageLine(*command) << '\n';
    else
        console.err << "usage: " << kProgram << " COMMAND [OPTIONS]  (try '" << kProgram << " --help')\n";
    return kExitUsage;
}

// Scans every remaining argument, so "--help" anywhere after the command, even where a value is
// expected, shows help instead of running.
bool asksForHelp(std::span<const std::string> args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace

const std::vector<Command>& commands() { return commandTable(); }

const Command* findCommand(std::string_view name) {
    for (const Command& command : commandTable())
        if (command.name == name) return &command;
    return nullptr;
}

int runCommandLine(std::span<const std::string> args, Console& console, const CommandEnvironment& environment) {
    if (args.empty()) return usageError(console, "no command given", nullptr);
    const std::string& name = args.front();
    if (name == "--help" || name == "-h") return runHelp({}, console, environment);
    const Command* command = findCommand(name);
    if (command == nullptr) return usageError(console, "unknown command \"" + name + "\"", nullptr);
    std::span<const std::string> rest = args.subspan(1);
    // Handled before parseOptions because the help entry accepts no options, so "help record"
    // would otherwise fail as a stray argument.
    if (command->name == "help") {
        if (rest.empty()) return runHelp({}, console, environment);
        const Command* about = findCommand(rest.front());
        // An unknown name or any extra argument is reported against help's own usage line; the
        // message quotes only the first argument.
        if (about == nullptr || rest.size() > 1) return usageError(console, "no help for \"" + rest.front() + "\"", command);
        printCommandHelp(*about, console.out);
        return kExitSuccess;
    }
    // Checked before parsing, so "record --help" prints help even when --source is missing or
    // another option is bad.
    if (asksForHelp(rest)) {
        printCommandHelp(*command, console.out);
        return kExitSuccess;
    }
    CommandOptions options;
    std::string error;
    if (!parseOptions(rest, command->options, options, &error)) return usageError(console, error, command);
    // demo and help have no validator; record and import check for their source here.
    if (command->validate != nullptr) {
        if (std::string missing = command->validate(options); !missing.empty())
            return usageError(console, missing, command);
    }
    return command->run(options, console, environment);
}

}  // namespace rotalux::cli
