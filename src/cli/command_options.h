#pragma once
// The command line of rotalux-cli as values: which subcommand, which source, and the options
// that shape a recording. Parsing never exits or prints; it says what is wrong, so the
// caller can show the usage line and leave with status 2.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rotalux::cli {

enum class SourceKind { none, demo, videoFile, webcam };

struct SourceSpec {
    SourceKind kind = SourceKind::none;
    std::string file;      // videoFile
    int32_t webcamIndex = 0;  // webcam
};

// Section.Key=Value: the key starts after the first '.', the value after the first '='.
struct SettingAssignment {
    std::string section;
    std::string key;
    std::string value;
};

struct CommandOptions {
    SourceSpec source;
    std::vector<SettingAssignment> settings;
    bool fast = false;
    bool json = false;
    bool byHand = false;
    std::string outputFolder;          // empty: a new folder under the data root's output
    std::optional<double> seconds;     // recording time limit on the recording clock
};

// "demo", "video:FILE" or "webcam:N"; nullopt with a message otherwise.
std::optional<SourceSpec> parseSourceSpec(std::string_view text, std::string* error);
// nullopt with a message when the text is no assignment the settings file could store.
std::optional<SettingAssignment> parseSettingAssignment(std::string_view text, std::string* error);
// A positive, finite number of seconds.
std::optional<double> parseSeconds(std::string_view text, std::string* error);

// The options one subcommand accepts, by name ("--source", "--fast", ...).
using OptionNames = std::span<const std::string_view>;

// Reads args (after the subcommand) into options. Both "--name value" and "--name=value"
// are accepted; flags take no value. An option not in accepted, a missing or bad value, an
// option given twice (except --set) or a stray argument returns false with a message.
bool parseOptions(std::span<const std::string> args, OptionNames accepted, CommandOptions& options,
                  std::string* error);

// One line per option in accepted, for the help text.
std::string describeOptions(OptionNames accepted);

}  // namespace rotalux::cli
