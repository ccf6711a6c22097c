/*
 * Checks the ini helpers in two layers. First, case tables drive the text-only functions
 * ini::findValue, ini::leadingInt and ini::withValue. Then IniFile is run against real files in a
 * temporary data root, including missing, empty, binary, oversized, unreadable and symlinked
 * files. Write cases assert both the exact resulting text and that findValue reads back the value
 * just written, so the writing rules are held to the reading rules. The last test forks two
 * processes that write separate sections of one file at once, then counts keys that went missing.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_data_root.h"

namespace rotalux {
namespace {

using test::readTextFile;
using test::writeTextFile;

using namespace std::string_literals;

// One row of the read table. name becomes the test name suffix and text is the whole ini content.
// expected is nullopt when the lookup must find nothing, which is different from an empty string,
// meaning the key exists with no value.
struct ReadCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

// Parameterised fixture: each ReadCase in the table below runs the single TEST_P once.
class IniReadRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadRules, FindsTheValueThePrivateProfileRulesGive) {
    const ReadCase& c = GetParam();
    // Compares optionals directly, so an empty result and a missing key are separate outcomes:
    // empty_value expects "" while missing_key expects nullopt.
    EXPECT_EQ(ini::findValue(c.text, c.section, c.key), c.expected);
}

// The lambda at the end turns each row's name into its test name, so names must be unique
// identifiers. first_duplicate_section_wins shows that only the first section matching A (ignoring
// case) is searched: the later [a] holds K=2, yet the result is nullopt. The last row uses the s
// suffix so the embedded NUL byte stays in the string instead of ending it.
INSTANTIATE_TEST_SUITE_P(
    Table, IniReadRules,
    ::testing::Values(
        ReadCase{"plain", "[Turn]\nPeriod=120000\n", "Turn", "Period", "120000"},
        ReadCase{"names_ignore_case", "[tURN]\nperiod=5\n", "Turn", "PERIOD", "5"},
        ReadCase{"blanks_trimmed", "  [ Turn ]  \n\t Period \t=  12 34 \t\n", "Turn", "Period", "12 34"},
        ReadCase{"double_quotes_removed", "[A]\nK=\"  spaced  \"\n", "A", "K", "  spaced  "},
        ReadCase{"single_quotes_removed", "[A]\nK='x'\n", "A", "K", "x"},
        ReadCase{"only_one_pair_removed", "[A]\nK=\"\"x\"\"\n", "A", "K", "\"x\""},
        ReadCase{"unmatched_quote_kept", "[A]\nK=\"x'\n", "A", "K", "\"x'"},
        ReadCase{"empty_value", "[A]\nK=\n", "A", "K", ""},
        ReadCase{"crlf_line_ends", "[A]\r\nK=v\r\n", "A", "K", "v"},
        ReadCase{"value_keeps_later_equals", "[A]\nK=a=b\n", "A", "K", "a=b"},
        ReadCase{"missing_key", "[A]\nK=v\n", "A", "Other", std::nullopt},
        ReadCase{"missing_section", "[A]\nK=v\n", "B", "K", std::nullopt},
        ReadCase{"key_of_other_section", "[A]\nX=1\n[B]\nK=v\n", "A", "K", std::nullopt},
        ReadCase{"key_before_any_section", "K=v\n[A]\n", "A", "K", std::nullopt},
        ReadCase{"comment_is_not_a_key", "[A]\n;K=v\n#K=w\n", "A", "K", std::nullopt},
        ReadCase{"line_without_equals", "[A]\nK\nK2=v\n", "A", "K", std::nullopt},
        ReadCase{"first_duplicate_key_wins", "[A]\nK=1\nk=2\n", "A", "K", "1"},
        ReadCase{"first_duplicate_section_wins", "[A]\nX=0\n[B]\n[a]\nK=2\n", "A", "K", std::nullopt},
        ReadCase{"header_without_bracket", "[A\nK=v\n", "A", "K", "v"},
        ReadCase{"no_final_line_end", "[A]\nK=v", "A", "K", "v"},
        ReadCase{"nul_bytes_in_other_lines", "[A]\n\0\xff\xfe\nK=v\n"s, "A", "K", "v"}),
    [](const auto& info) { return std::string(info.param.name); });

// The table shows leadingInt skipping leading blanks, taking one optional sign and then decimal
// digits, and stopping at the first other character. "0x10" gives 0 because reading stops at the
// x, and "-" or "- 5" give 0 because no digit follows the sign. Values past the int range clamp to
// INT_MAX or INT_MIN instead of overflowing.
TEST(IniLeadingInt, TakesTheLeadingSignedDecimalNumber) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {
        {"12abc", 12}, {"-7", -7},       {"+3", 3},       {"abc", 0},         {"  42  ", 42},         {"-", 0},
        {"0x10", 0},   {"1.9", 1},       {"- 5", 0},      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},         {"-2147483648", INT_MIN},
    };
    // Streaming the input labels a failure, since otherwise the loop does not show which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(ini::leadingInt(c.value), c.expected) << c.value;
}

// One row of the write table: before is the starting text, and after is the exact text withValue
// must return once value is stored under section and key.
struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

class IniWriteRules : public ::testing::TestWithParam<WriteCase> {};

// A write must succeed, match the expected text exactly and read back through findValue. For
// quoted values this proves the quotes added on write are the pair findValue strips.
TEST_P(IniWriteRules, ChangesOnlyWhatTheWriteNames) {
    const WriteCase& c = GetParam();
    std::optional<std::string> result = ini::withValue(c.before, c.section, c.key, c.value);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.after);
    EXPECT_EQ(ini::findValue(*result, c.section, c.key), std::string(c.value));
}

// A replace keeps the key text and its spacing up to the first '=' and drops the whole old value,
// including " ; not a comment"; only the first duplicate changes, and the line's ending is kept. A
// new key goes after the section's last non-blank line, using the file's line ending. A new
// section follows one blank line, with a line end added first where the text lacked one.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWriteRules,
    ::testing::Values(
        WriteCase{"replace_keeps_comments_and_layout", "; top\n[A]\n  K = old ; not a comment\n; mid\nZ=1\n", "A", "K",
                  "new", "; top\n[A]\n  K =new\n; mid\nZ=1\n"},
        WriteCase{"replace_first_duplicate_only", "[A]\nK=1\nK=2\n", "a", "k", "9", "[A]\nK=9\nK=2\n"},
        WriteCase{"replace_keeps_crlf", "[A]\r\nK=1\r\nZ=2\r\n", "A", "K", "3", "[A]\r\nK=3\r\nZ=2\r\n"},
        WriteCase{"append_key_before_blank_separator", "[A]\nX=1\n\n[B]\nY=2\n", "A", "K", "v",
                  "[A]\nX=1\nK=v\n\n[B]\nY=2\n"},
        WriteCase{"append_key_to_last_section_without_line_end", "[A]\nX=1", "A", "K", "v", "[A]\nX=1\nK=v\n"},
        WriteCase{"append_key_in_crlf_file", "[A]\r\nX=1\r\n", "A", "K", "v", "[A]\r\nX=1\r\nK=v\r\n"},
        WriteCase{"append_key_to_first_duplicate_section", "[A]\nX=1\n[A]\nY=2\n", "A", "K", "v",
                  "[A]\nX=1\nK=v\n[A]\nY=2\n"},
        WriteCase{"append_section", "[A]\nX=1\n", "B", "K", "v", "[A]\nX=1\n\n[B]\nK=v\n"},
        WriteCase{"append_section_after_missing_line_end", "[A]\nX=1", "B", "K", "v", "[A]\nX=1\n\n[B]\nK=v\n"},
        WriteCase{"new_text", "", "A", "K", "v", "[A]\nK=v\n"},
        WriteCase{"value_with_outer_blanks_is_quoted", "", "A", "K", " v ", "[A]\nK=\" v \"\n"},
        WriteCase{"quoted_value_is_quoted_again", "", "A", "K", "\"q\"", "[A]\nK=\"\"q\"\"\n"},
        WriteCase{"binary_elsewhere_kept", "\xff\0\x01\n[A]\nK=1\n\x80\n"s, "A", "K", "2", "\xff\0\x01\n[A]\nK=2\n\x80\n"s}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row breaks one rule: an empty section or key, a line break in any field, a ']' in the
// section, or a key that contains '=' or starts with '[' or ';'. Per the read rules above, such a
// key could not be read back as the same key, so withValue gives nullopt instead of text.
TEST(IniWriteRefusals, RefusesNamesAndValuesThatCannotBeStored) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"", "K", "v"},  {"A", "", "v"},     {"A", "K", "two\nlines"}, {"A", "K", "cr\r"},  {"A]", "K", "v"},
        {"A", "K=", "v"}, {"A", "[K", "v"}, {"A", ";K", "v"},          {"A\n", "K", "v"},
    };
    // Every row uses the same valid base text, so a nullopt can only come from the arguments.
    for (const Case& c : cases)
        EXPECT_FALSE(ini::withValue("[A]\nK=1\n", c.section, c.key, c.value).has_value())
            << c.section << "/" << c.key << "=" << c.value;
}

// Each test gets a fresh temporary root. ini names config.ini inside it, and the file does not
// exist until a test writes it.
class IniFileOnDisk : public ::testing::Test {
protected:
    test::TempDataRoot root;
    IniFile ini{root.file("config.ini")};
};

// Reads of a missing file give the caller's default. The first write creates the file holding only
// the new section and key.
TEST_F(IniFileOnDisk, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
    EXPECT_EQ(ini.readString("A", "K", "def"), "def");
    EXPECT_EQ(ini.readInt("A", "K", 42), 42);
    ASSERT_TRUE(ini.write("A", "K", "v"));
    EXPECT_EQ(readTextFile(ini.path()), "[A]\nK=v\n");
}

// Only a missing key or an empty value falls back to the default. Other text goes through the
// leading-integer rule, so "abc" reads as 0 and "12abc" as 12.
TEST_F(IniFileOnDisk, IntegerReadsTakeTheDefaultOnlyForMissingOrEmptyValues) {
    ASSERT_TRUE(writeTextFile(ini.path(), "[A]\nNum=12abc\nNeg=-7\nWord=abc\nEmpty=\n"));
    EXPECT_EQ(ini.readInt("A", "Num", 5), 12);
    EXPECT_EQ(ini.readInt("A", "Neg", 5), -7);
    EXPECT_EQ(ini.readInt("A", "Word", 5), 0);
    EXPECT_EQ(ini.readInt("A", "Empty", 5), 5);
    EXPECT_EQ(ini.readInt("A", "Missing", 5), 5);
}

// An empty file reads as having no sections. For binary content, the write must keep every
// original byte as a prefix and add the new section after it, and the new value must then read
// back.
TEST_F(IniFileOnDisk, EmptyAndBinaryFilesAreReadAndKeptOnWrite) {
    ASSERT_TRUE(writeTextFile(ini.path(), ""));
    EXPECT_EQ(ini.readString("A", "K", "d"), "d");

    const std::string binary = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xff"s;
    ASSERT_TRUE(writeTextFile(ini.path(), binary));
    EXPECT_EQ(ini.readString("A", "K", "d"), "d");
    ASSERT_TRUE(ini.write("A", "K", "v"));
    std::string after = readTextFile(ini.path());
    EXPECT_EQ(after.substr(0, binary.size()), binary);
    EXPECT_EQ(ini.readString("A", "K"), "v");
}

// The file is kMaxIniFileBytes plus the short header, so it is just over the limit. Reads ignore
// its contents, even the K=1 at the top, and the write fails without touching the file, as the
// unchanged size shows.
TEST_F(IniFileOnDisk, TooLargeFileReadsAsDefaultsAndIsNeverRewritten) {
    std::string huge = "[A]\nK=1\n" + std::string(kMaxIniFileBytes, 'x');
    ASSERT_TRUE(writeTextFile(ini.path(), huge));
    EXPECT_EQ(ini.readInt("A", "K", 7), 7);
    EXPECT_FALSE(ini.write("A", "K", "2"));
    EXPECT_EQ(std::filesystem::file_size(ini.path()), huge.size());
}

// A directory stands where the file should be. Reads give defaults, and the write must fail rather
// than replace the directory.
TEST_F(IniFileOnDisk, UnreadableFileIsNeverRewritten) {
    ASSERT_TRUE(std::filesystem::create_directory(ini.path()));  // a folder where the file should be
    EXPECT_EQ(ini.readString("A", "K", "d"), "d");
    EXPECT_FALSE(ini.write("A", "K", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(ini.path()));
}

// The parent in the path is a regular file, so no folder can exist there: reads give defaults and
// the write fails.
TEST_F(IniFileOnDisk, FolderThatCannotExistGivesDefaultsAndFailedWrites) {
    ASSERT_TRUE(writeTextFile(root.file("plain-file"), "x"));
    IniFile underFile(root.file("plain-file/config.ini"));
    EXPECT_EQ(underFile.readInt("A", "K", 3), 3);
    EXPECT_FALSE(underFile.write("A", "K", "v"));
}

// Removing the owner's write bit from the folder blocks creating entries in it. The file itself
// stays writable, so the failed write shows the update is not made in place. The superuser ignores
// these bits, hence the skip.
TEST_F(IniFileOnDisk, ReadOnlyFolderFailsTheWriteAndKeepsTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    ASSERT_TRUE(writeTextFile(ini.path(), "[A]\nK=1\n"));
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    EXPECT_FALSE(ini.write("A", "K", "2"));
    EXPECT_EQ(ini.readString("A", "K"), "1");
}

// Two writes, one replacing a value and one adding a section, must leave config.ini as the
// folder's only entry, so no helper file remains. The 0600 mode set beforehand must survive both.
TEST_F(IniFileOnDisk, WriteLeavesNoTemporaryFileAndKeepsPermissions) {
    ASSERT_TRUE(writeTextFile(ini.path(), "[A]\nK=1\n"));
    std::filesystem::permissions(ini.path(), std::filesystem::perms(0600));
    ASSERT_TRUE(ini.write("A", "K", "2"));
    ASSERT_TRUE(ini.write("B", "K", "3"));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "config.ini");
    }
    EXPECT_EQ(entries, 1);
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(std::filesystem::status(ini.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
}

// The link target is relative, so it resolves inside the root. After the write, the link must
// still be a link and the new text must be in the target file.
TEST_F(IniFileOnDisk, WriteThroughSymbolicLinkKeepsTheLink) {
    ASSERT_TRUE(writeTextFile(root.file("real.ini"), "[A]\nK=1\n"));
    std::filesystem::create_symlink("real.ini", ini.path());
    ASSERT_TRUE(ini.write("A", "K", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(ini.path()));
    EXPECT_EQ(readTextFile(root.file("real.ini")), "[A]\nK=2\n");
}

// With replaceExisting false, writeFileAtomically refuses an existing destination and leaves it
// unchanged, but it creates a missing file with the given text.
TEST_F(IniFileOnDisk, CreateOnlyWriteLeavesAnExistingFileAlone) {
    ASSERT_TRUE(writeTextFile(ini.path(), "mine"));
    EXPECT_FALSE(writeFileAtomically(ini.path(), "template", /*replaceExisting=*/false));
    EXPECT_EQ(readTextFile(ini.path()), "mine");
    EXPECT_TRUE(writeFileAtomically(root.file("new.ini"), "template", /*replaceExisting=*/false));
    EXPECT_EQ(readTextFile(root.file("new.ini")), "template");
}

// The window and the command line write one settings file at the same time: every key that
// either process wrote is there afterwards.
TEST_F(IniFileOnDisk, TwoProcessesWritingAtOnceKeepEachOthersKeys) {
    // Seeds a key that neither child touches; the final check shows the concurrent rewrites kept
    // existing content.
    ASSERT_TRUE(writeTextFile(ini.path(), "[A]\nK=1\n"));
    // Each child writes kKeys keys into its own section, P0 or P1, so 240 keys must be present
    // afterwards.
    constexpr int kKeys = 120;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        // Each child builds a new IniFile for every write, so no in-memory state is shared between
        // the two processes.
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            bool ok = true;
            // Each write is attempted even after a failure, because the call comes before && ok.
            // The exit code reports whether all of them succeeded.
            for (int k = 0; k < kKeys; ++k)
                ok = IniFile(ini.path()).write("P" + std::to_string(p), "K" + std::to_string(k), std::to_string(k)) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    // A nonzero exit or a death by signal means some write in that child failed or the child
    // crashed.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Counts keys that are absent or hold the wrong value; an update lost when one process
    // overwrote the other's shows up here.
    int missing = 0;
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < kKeys; ++k)
            if (ini.readString("P" + std::to_string(p), "K" + std::to_string(k), "") != std::to_string(k)) ++missing;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(ini.readString("A", "K", ""), "1");
}

}  // namespace
}  // namespace rotalux
