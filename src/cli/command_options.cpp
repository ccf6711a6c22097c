#include "cli/command_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>

namespace rotalux::cli {

namespace {

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

template <typename T>
std::optional<T> failed(std::string* error, std::string message) {
    fail(error, std::move(message));
    return std::nullopt;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// How one option changes the options; returns false with a message for a bad value.
using ApplyOption = std::function<bool(CommandOptions&, std::string_view value, std::string* error)>;

struct OptionSpec {
    std::string_view name;
    std::string_view valueName;  // empty for a flag
    std::string_view help;
    ApplyOption apply;
};

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {"--source", "demo|video:FILE|webcam:N", "where the frames come from",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             std::optional<SourceSpec> spec = parseSourceSpec(v, e);
             if (spec) o.source = *spec;
             return spec.has_value();
         }},
        {"--set", "Section.Key=Value", "write a settings key before recording (repeatable)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             std::optional<SettingAssignment> assignment = parseSettingAssignment(v, e);
             if (assignment) o.settings.push_back(*assignment);
             return assignment.has_value();
         }},
        {"--fast", "", "run on a simulated clock, as fast as the computer can (demo and video sources)",
         [](CommandOptions& o, std::string_view, std::string*) { return o.fast = true; }},
        {"--json", "", "print one JSON object per line for every event",
         [](CommandOptions& o, std::string_view, std::string*) { return o.json = true; }},
        {"--out", "DIR", "folder for the pictures (default: a new folder under Output/Pictures)",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             if (v.empty() || hasLineBreak(v)) return fail(e, "--out needs a folder name");
             o.outputFolder = std::string(v);
             return true;
         }},
        {"--seconds", "N", "stop after N seconds of recording time",
         [](CommandOptions& o, std::string_view v, std::string* e) {
             o.seconds = parseSeconds(v, e);
             return o.seconds.has_value();
         }},
        {"--hand", "", "record a sequence by hand instead of one turn of the turntable",
         [](CommandOptions& o, std::string_view, std::string*) { return o.byHand = true; }},
    };
    return table;
}

const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& spec : optionTable())
        if (spec.name == name) return &spec;
    return nullptr;
}

}  // namespace

std::optional<SourceSpec> parseSourceSpec(std::string_view text, std::string* error) {
    SourceSpec spec;
    if (text == "demo") {
        spec.kind = SourceKind::demo;
        return spec;
    }
    if (text.starts_with("video:")) {
        spec.kind = SourceKind::videoFile;
        spec.file = std::string(text.substr(6));
        if (spec.file.empty()) return failed<SourceSpec>(error, "video: needs a file name, as in video:turn.mp4");
        return spec;
    }
    if (text.starts_with("webcam:")) {
        std::string_view number = text.substr(7);
        spec.kind = SourceKind::webcam;
        auto [end, code] = std::from_chars(number.data(), number.data() + number.size(), spec.webcamIndex);
        if (number.empty() || code != std::errc() || end != number.data() + number.size() || spec.webcamIndex < 0)
            return failed<SourceSpec>(error, "webcam: needs a device number 0 or more, as in webcam:0");
        return spec;
    }
    return failed<SourceSpec>(error, "unknown source \"" + std::string(text) +
                                         "\" (use demo, video:FILE or webcam:N)");
}

std::optional<SettingAssignment> parseSettingAssignment(std::string_view text, std::string* error) {
    const size_t equals = text.find('=');
    const size_t dot = text.find('.');
    if (equals == std::string_view::npos || dot == std::string_view::npos || dot > equals)
        return failed<SettingAssignment>(error, "--set needs Section.Key=Value, got \"" + std::string(text) + "\"");
    SettingAssignment assignment{std::string(trim(text.substr(0, dot))),
                                 std::string(trim(text.substr(dot + 1, equals - dot - 1))),
                                 std::string(text.substr(equals + 1))};
    // What the settings file could not store back as the same section and key.
    const bool badSection = assignment.section.empty() || assignment.section.find(']') != std::string::npos;
    const bool badKey = assignment.key.empty() || assignment.key.find_first_of("[;#") == 0;
    if (badSection || badKey || hasLineBreak(text))
        return failed<SettingAssignment>(error, "--set: \"" + std::string(text) + "\" is not a storable setting");
    return assignment;
}

std::optional<double> parseSeconds(std::string_view text, std::string* error) {
    double seconds = 0;
    auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // A day is far beyond any turn; the limit is kept in 32-bit milliseconds.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 86400)
        return failed<double>(error, "--seconds needs a number of seconds above 0, got \"" + std::string(text) + "\"");
    return seconds;
}

bool parseOptions(std::span<const std::string> args, OptionNames accepted, CommandOptions& options,
                  std::string* error) {
    std::set<std::string_view> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (!arg.starts_with("--")) return fail(error, "unexpected argument \"" + std::string(arg) + "\"");
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (size_t equals = arg.find('='); equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        const OptionSpec* spec = findOption(name);
        if (spec == nullptr || std::find(accepted.begin(), accepted.end(), name) == accepted.end())
            return fail(error, "unknown option " + std::string(name));
        if (spec->name != "--set" && !seen.insert(spec->name).second)
            return fail(error, std::string(name) + " is given twice");
        std::string_view value;
        if (spec->valueName.empty()) {
            if (inlineValue) return fail(error, std::string(name) + " takes no value");
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return fail(error, std::string(name) + " needs a value: " + std::string(spec->valueName));
        }
        if (!spec->apply(options, value, error)) return false;
    }
    return true;
}

std::string describeOptions(OptionNames accepted) {
    std::string text;
    for (std::string_view name : accepted) {
        const OptionSpec* spec = findOption(name);
        if (spec == nullptr) continue;
        std::string left = "  " + std::string(spec->name);
        if (!spec->valueName.empty()) left += " " + std::string(spec->valueName);
        if (left.size() < 34) left.resize(34, ' ');
        else left += "  ";
        text += left + std::string(spec->help) + "\n";
    }
    return text;
}

}  // namespace rotalux::cli
