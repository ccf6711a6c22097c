// The command line and the JSON lines: what is accepted, what is refused with status 2,
// and that every event line is valid JSON whatever text it carries.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/event_reporters.h"
#include "cli/json_writer.h"

namespace rotalux::cli {
namespace {

// Splits on whitespace only, so a test line cannot carry an argument containing spaces; an empty
// line gives no arguments, which is the "no command" case.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The option names a record command line may use; parseOptions refuses any name outside this list.
const std::vector<std::string_view> kRecordOptions = {"--source", "--set",     "--fast", "--json",
                                                      "--out",    "--seconds", "--hand"};

TEST(CommandOptions, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        SourceKind kind;
        std::string file;
        int webcam;
        bool fast, json, hand;
        std::string out;
        double seconds;  // 0: not given
        size_t settings;
    };
    // The cases show that --opt=value equals --opt value; video: keeps everything after the first
    // colon, spaces and colons included; webcam: takes a device number; options may come in any
    // order; and each --set counts once, even when its value holds further '=' signs.
    const Case cases[] = {
        {{"--source", "demo"}, SourceKind::demo, "", 0, false, false, false, "", 0, 0},
        {{"--source=video:a b.mp4"}, SourceKind::videoFile, "a b.mp4", 0, false, false, false, "", 0, 0},
        {{"--source", "video:x:y.avi", "--fast", "--json"}, SourceKind::videoFile, "x:y.avi", 0, true, true, false,
         "", 0, 0},
        {{"--source", "webcam:3", "--hand", "--seconds", "2.5"}, SourceKind::webcam, "", 3, false, false, true, "",
         2.5, 0},
        {{"--out", "/tmp/o", "--source", "demo", "--set", "A.B=1", "--set=Turn.Period=x=y"}, SourceKind::demo, "", 0,
         false, false, false, "/tmp/o", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        CommandOptions o;
        std::string error;
        // On refusal the reason is left in error and printed with the failed assertion.
        ASSERT_TRUE(parseOptions(c.args, kRecordOptions, o, &error)) << error;
        EXPECT_EQ(o.source.kind, c.kind);
        EXPECT_EQ(o.source.file, c.file);
        EXPECT_EQ(o.source.webcamIndex, c.webcam);
        EXPECT_EQ(o.fast, c.fast);
        EXPECT_EQ(o.json, c.json);
        EXPECT_EQ(o.byHand, c.hand);
        EXPECT_EQ(o.outputFolder, c.out);
        // An absent --seconds compares as 0, which matches the 0 in the cases.
        EXPECT_EQ(o.seconds.value_or(0), c.seconds);
        EXPECT_EQ(o.settings.size(), c.settings);
    }
}

TEST(CommandOptions, SettingAssignmentsSplitAtTheFirstDotAndEquals) {
    std::optional<SettingAssignment> a = parseSettingAssignment("Turn.Period=12000", nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->section, "Turn");
    EXPECT_EQ(a->key, "Period");
    EXPECT_EQ(a->value, "12000");
    // Only the first dot and the first '=' split the text, so the value keeps "a.b=c" whole.
    a = parseSettingAssignment("Logo.Text=a.b=c", nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->key, "Text");
    EXPECT_EQ(a->value, "a.b=c");
    // An empty value after '=' is accepted and stored as an empty string.
    a = parseSettingAssignment("Save.LastSaveDir=", nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, "");
}

// Whole command lines through the runner: the exit status, and for refusals a message
// with the usage line on the error stream and nothing on the output.
TEST(CommandLine, ExitStatusOfGoodAndBadCommandLines) {
    struct Case {
        const char* line;
        int status;
        const char* errorMentions;  // "" when no error is expected
    };
    // --seconds must be a positive, finite, complete number, so 0, -3, nan and 2x are each
    // refused. --set needs a Section.Key form with storable names, so .Key and Turn.;x are
    // refused. A repeated option, a stray argument, and record options given to demo are refused
    // too.
    const Case cases[] = {
        {"", kExitUsage, "no command"},
        {"--help", kExitSuccess, ""},
        {"help", kExitSuccess, ""},
        {"help record", kExitSuccess, ""},
        {"record --help", kExitSuccess, ""},
        {"help nothing", kExitUsage, "no help"},
        {"frobnicate", kExitUsage, "unknown command"},
        {"record", kExitUsage, "needs --source"},
        {"record --source", kExitUsage, "needs a value"},
        {"record --source camera", kExitUsage, "unknown source"},
        {"record --source video:", kExitUsage, "file name"},
        {"record --source webcam:x", kExitUsage, "device number"},
        {"record --source webcam:-1", kExitUsage, "device number"},
        {"record --source demo --seconds 0", kExitUsage, "--seconds"},
        {"record --source demo --seconds -3", kExitUsage, "--seconds"},
        {"record --source demo --seconds nan", kExitUsage, "--seconds"},
        {"record --source demo --seconds 2x", kExitUsage, "--seconds"},
        {"record --source demo --set Period=5", kExitUsage, "Section.Key=Value"},
        {"record --source demo --set .Key=5", kExitUsage, "storable"},
        {"record --source demo --set Turn.;x=5", kExitUsage, "storable"},
        {"record --source demo --fast=1", kExitUsage, "takes no value"},
        {"record --source demo --source demo", kExitUsage, "twice"},
        {"record --source demo extra", kExitUsage, "unexpected argument"},
        {"demo --publish gif:x.gif", kExitUsage, "unknown option"},
        {"demo --source demo", kExitUsage, "unknown option"},
        {"demo --hand", kExitUsage, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::ostringstream out, err;
        Console console{out, err};
        const std::vector<std::string> args = words(c.line);
        EXPECT_EQ(runCommandLine(args, console), c.status);
        // A refusal writes its message and the usage line to the error stream only. The success
        // cases are all help forms, so they print the usage on the output stream and nothing on
        // the error stream.
        if (c.status == kExitUsage) {
            EXPECT_NE(err.str().find(c.errorMentions), std::string::npos) << err.str();
            EXPECT_NE(err.str().find("usage: rotalux-cli"), std::string::npos) << err.str();
            EXPECT_EQ(out.str(), "");
        } else {
            EXPECT_NE(out.str().find("usage: rotalux-cli"), std::string::npos);
            EXPECT_EQ(err.str(), "");
        }
    }
}

TEST(CommandLine, HelpListsEveryCommand) {
    std::ostringstream out, err;
    Console console{out, err};
    const std::vector<std::string> args = {"help"};
    ASSERT_EQ(runCommandLine(args, console), kExitSuccess);
    // This only checks that each command's name appears somewhere in the help text.
    for (const Command& command : commands()) EXPECT_NE(out.str().find(command.name), std::string::npos);
}

TEST(Json, StringsAreEscapedIntoValidJson) {
    // The UTF-8 encoding of the Unicode replacement character.
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
        {"a\nb\tc\rd\b\f", "\"a\\nb\\tc\\rd\\b\\f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"转盘 ✓ \xF0\x9F\x98\x80", "\"转盘 ✓ \xF0\x9F\x98\x80\""},
        {"bad \xFF byte", "\"bad " + replacement + " byte\""},
        {"cut \xE8\xBD", "\"cut " + replacement + replacement + "\""},
        {"overlong \xC0\xAF", "\"overlong " + replacement + replacement + "\""},
        {"surrogate \xED\xA0\x80", "\"surrogate " + replacement + replacement + replacement + "\""},
        {"", "\"\""},
    };
    // The input is printed with the failure, so a mismatch shows which string was escaped wrongly.
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(Json, EventLines) {
    RecordingEvent finished;
    finished.kind = EventKind::turnFinished;
    finished.tMs = 15000;
    finished.periodMs = 11990;
    finished.keyFrames = 27;
    finished.kept = 23;
    // measured:true and timed_out:false appear although the test never sets them, so they are
    // RecordingEvent's defaults; the keys come in a fixed order.
    EXPECT_EQ(eventJson(finished),
              R"({"event":"turn_finished","t_ms":15000,"measured":true,"timed_out":false,"period_ms":11990,)"
              R"("keyframes":27,"kept":23})");
    RecordingEvent added;
    added.kind = EventKind::keyFrameAdded;
    added.tMs = 2100;
    added.index = 3;
    added.elapsedMs = 1584;
    // A keyframe_added line carries only t_ms, index and elapsed_ms; the fields of the other kinds
    // are left out.
    EXPECT_EQ(eventJson(added), R"({"event":"keyframe_added","t_ms":2100,"index":3,"elapsed_ms":1584})");
    RecordingEvent failed;
    failed.kind = EventKind::sourceFailed;
    failed.error = "no \"frame\"\n";
    failed.errorCode = 244;
    // t_ms defaults to 0, the error text is escaped as in jsonString, and errorCode is written
    // under "code".
    EXPECT_EQ(eventJson(failed), R"({"event":"source_failed","t_ms":0,"error":"no \"frame\"\n","code":244})");
}

}  // namespace
}  // namespace rotalux::cli
