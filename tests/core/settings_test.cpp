/*
 * Tests Settings against its own data root and program folder. It covers a first start that
 * creates folders and copies the shipped template, how paths are derived, TestSpeed always
 * following the template, typed getters and setters with their stored text, folder creation, and
 * the process-wide instance. The Paths tests drive the free folder functions through environment
 * variables set with ScopedEnv. A final test checks the real shipped template against the defaults
 * the readers use.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "core/ini_file.h"
#include "core/paths.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

namespace fs = std::filesystem;
using test::readTextFile;
using test::writeTextFile;

// A data root and a program folder of our own, both inside one temporary folder.
class SettingsTest : public ::testing::Test {
protected:
    // dataRoot sits two levels below the temporary folder, so Settings has to create both home and
    // home/Rotalux. userIni is where the user's copy is kept.
    test::TempDataRoot root;
    std::string dataRoot = root.file("home/Rotalux");
    std::string programFolder = root.file("program");
    std::string userIni = dataRoot + "/config.ini";

    // Puts into the program folder the template that a first start copies.
    void shipTemplate(std::string_view text) { ASSERT_TRUE(writeTextFile(programFolder + "/config.ini", text)); }
};

// With no user file, constructing Settings copies the template byte for byte, including the
// comment and the empty TestSpeed, and creates each listed folder along with any missing parents.
TEST_F(SettingsTest, FirstStartCreatesTheDataFoldersAndCopiesTheTemplate) {
    const std::string shipped = "; shipped\n[Turn]\nTestSpeed=\nPeriod=120000\n";
    shipTemplate(shipped);
    Settings settings(dataRoot, programFolder);

    EXPECT_EQ(readTextFile(userIni), shipped);
    for (const char* folder : {"", "/images", "/images/src", "/images/dest", "/videoPictures",
                               "/CompileFlash/Preview/PreviewTarget"})
        EXPECT_TRUE(fs::is_directory(dataRoot + folder)) << folder;
}

// The template is empty, so no HomeDir keys override anything. Every path is then dataRoot or
// programFolder plus a fixed suffix.
TEST_F(SettingsTest, EveryPathFollowsTheDataRootOrTheProgramFolder) {
    shipTemplate("");
    Settings s(dataRoot, programFolder);
    const std::string& d = dataRoot;
    const std::string& p = programFolder;
    struct Case {
        const std::string& actual;
        std::string expected;
    } cases[] = {
        {s.iniPath(), d + "/config.ini"},
        {s.dataRoot(), d},
        {s.programFolder(), p},
        {s.imagesFolder(), d + "/images"},
        {s.editSourceFolder(), d + "/images/src"},
        {s.editDestinationFolder(), d + "/images/dest"},
        {s.logoCacheFile(), d + "/images/logo_cache.jpg"},
        {s.videoPicturesFolder(), d + "/videoPictures"},
        {s.flashOutputFolder(), d + "/Output/Flash"},
        {s.gifOutputFolder(), d + "/Output/GIF"},
        {s.html5OutputFolder(), d + "/Output/Html5"},
        {s.picturesOutputFolder(), d + "/Output/Pictures"},
        {s.flashCompileFolder(), d + "/CompileFlash"},
        {s.compileCommandFile(), d + "/CompileFlash/compile.sh"},
        {s.compileErrorFile(), d + "/CompileFlash/Vir3OZodudi/compile.err"},
        {s.compilePreviewFolder(), d + "/CompileFlash/Preview"},
        {s.previewTargetFolder(), d + "/CompileFlash/Preview/PreviewTarget"},
        {s.previewPlayerFile(), d + "/CompileFlash/Preview/PreviewVir3OZodudi.swf"},
        {s.previewPageFile(), d + "/CompileFlash/Preview/PreviewVir3OZodudi.html"},
        {s.html5HomeFolder(), p + "/Html5"},
        {s.flashHomeFolder(), p + "/Flash"},
        {s.flashHomePreviewFolder(), p + "/Flash/Preview"},
        {s.flashPlayerProgram(), p + "/Flash/FlashPlayer"},
        {s.playerFile(), p + "/Vir3OZodudi.swf"},
        {s.cameraUtilityProgram(), p + "/EOS Utility/EOS Utility.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The user file already exists, so the template does not replace it. Only TestSpeed is taken from
// the template and rewritten in place, leaving the comment and other lines unchanged, and
// template-only sections such as [Shipped] are not added.
TEST_F(SettingsTest, SecondStartKeepsTheUserFileButTestSpeedFollowsTheShippedFile) {
    shipTemplate("[Turn]\nTestSpeed=7\n[Shipped]\nOnly=1\n");
    ASSERT_TRUE(writeTextFile(userIni, "; mine\n[Turn]\nPeriod=5\nTestSpeed=99\n[View]\nInputType=2\n"));
    Settings settings(dataRoot, programFolder);

    EXPECT_EQ(settings.testSpeed(), "7");
    EXPECT_EQ(readTextFile(userIni), "; mine\n[Turn]\nPeriod=5\nTestSpeed=7\n[View]\nInputType=2\n");
    EXPECT_EQ(settings.inputType(), 2);
}

// A template without TestSpeed counts as an empty value: the user's 99 is replaced by an empty
// value, and read gives an empty string.
TEST_F(SettingsTest, ShippedFileWithoutTestSpeedEmptiesTheUsersValue) {
    shipTemplate("[Turn]\nPeriod=1\n");
    ASSERT_TRUE(writeTextFile(userIni, "[Turn]\nTestSpeed=99\n"));
    Settings settings(dataRoot, programFolder);
    EXPECT_EQ(settings.testSpeed(), "");
    EXPECT_EQ(IniFile(userIni).read("Turn", "TestSpeed"), std::string());
}

// Home folders are resolved under the program folder: an empty Html5HomeDir falls back to the
// default name Html5, and MyFlash becomes programFolder/MyFlash.
TEST_F(SettingsTest, HomeFoldersComeFromTheUserFileAndEmptyMeansTheDefault) {
    ASSERT_TRUE(writeTextFile(userIni, "[HTML5]\nHtml5HomeDir=\n[Flash]\nFlashHomeDir=MyFlash\n"));
    Settings settings(dataRoot, programFolder);
    EXPECT_EQ(settings.html5HomeFolder(), programFolder + "/Html5");
    EXPECT_EQ(settings.flashHomeFolder(), programFolder + "/MyFlash");
}

// With neither template nor user file, getters give built-in defaults and a write still creates
// the user file.
TEST_F(SettingsTest, MissingTemplateStillGivesWorkingDefaults) {
    Settings settings(dataRoot, programFolder);
    EXPECT_EQ(settings.inputType(), 1);
    EXPECT_EQ(settings.getInt("Turn", "Period", 120000), 120000);
    EXPECT_TRUE(settings.setInt("Turn", "Period", 9));
    EXPECT_EQ(settings.getInt("Turn", "Period", 120000), 9);
}

// blocker is a file, so the data root under it cannot be created. TestSpeed still comes from the
// template, reads give defaults, and writes fail without creating the data root.
TEST_F(SettingsTest, DataRootThatCannotBeCreatedGivesDefaultsAndFailedWrites) {
    shipTemplate("[Turn]\nTestSpeed=3\n");
    ASSERT_TRUE(writeTextFile(root.file("blocker"), "a file where a folder should be"));
    Settings settings(root.file("blocker/Rotalux"), programFolder);

    EXPECT_EQ(settings.testSpeed(), "3");
    EXPECT_EQ(settings.getString("App", "LocaleClass", "LocaleChinese"), "LocaleChinese");
    EXPECT_EQ(settings.getInt("View", "InputType", 1), 1);
    EXPECT_FALSE(settings.setString("App", "NextStep", "2"));
    EXPECT_FALSE(fs::exists(root.file("blocker/Rotalux")));
}

TEST_F(SettingsTest, GetBoolIsTrueOnlyForTrueInAnyCaseOrOne) {
    ASSERT_TRUE(writeTextFile(userIni, "[B]\nA=true\nB=TRUE\nC=True\nD=1\nE=0\nF=yes\nG=on\nH=\nI= 1 \nJ=\"true\"\n"));
    Settings settings(dataRoot, programFolder);
    struct Case {
        const char* key;
        bool def;
        bool expected;
    } cases[] = {
        {"A", false, true}, {"B", false, true},  {"C", false, true}, {"D", false, true},
        {"E", true, false}, {"F", true, false},  {"G", true, false}, {"H", true, true},
        {"H", false, false}, {"Missing", true, true}, {"Missing", false, false},
        {"I", false, true}, {"J", false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(settings.getBool("B", c.key, c.def), c.expected) << c.key << " def " << c.def;
}

// An empty value gives the default just as a missing key does, and with no default passed the
// result is empty. Section and key names match regardless of case.
TEST_F(SettingsTest, GetStringTreatsAnEmptyValueLikeAMissingKey) {
    ASSERT_TRUE(writeTextFile(userIni, "[HTML5]\nHtml5HomeDir=\nOther=x\n"));
    Settings settings(dataRoot, programFolder);
    EXPECT_EQ(settings.getString("HTML5", "Html5HomeDir", "Html5"), "Html5");
    EXPECT_EQ(settings.getString("HTML5", "Html5HomeDir"), "");
    EXPECT_EQ(settings.getString("HTML5", "Missing", "d"), "d");
    EXPECT_EQ(settings.getString("html5", "OTHER", "d"), "x");
}

TEST_F(SettingsTest, TypedWritesStoreTheDesignedText) {
    Settings settings(dataRoot, programFolder);
    ASSERT_TRUE(settings.setLogoFraction("ImageCenterXPercent", 0.5));
    ASSERT_TRUE(settings.setLogoFraction("ImageCenterYPercent", 0.123456789));
    ASSERT_TRUE(settings.setLogoFraction("TextCenterXPercent", std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(settings.setLogoFraction("TextCenterYPercent", 1e30));
    ASSERT_TRUE(settings.setBool("Turn", "PeriodMeasured", true));
    ASSERT_TRUE(settings.setBool("System", "MonitorTurntable", false));
    ASSERT_TRUE(settings.setInt("VideoSource", "Error", -268435455));
    ASSERT_TRUE(settings.setVideoSourceErrorType("EdsOpenSession"));

    IniFile ini(userIni);
    EXPECT_EQ(ini.read("Logo", "ImageCenterXPercent"), "50000");
    EXPECT_EQ(ini.read("Logo", "ImageCenterYPercent"), "12345");
    EXPECT_EQ(ini.read("Logo", "TextCenterXPercent"), "0");
    EXPECT_EQ(ini.read("Logo", "TextCenterYPercent"), "2147483647");
    EXPECT_EQ(ini.read("Turn", "PeriodMeasured"), "1");
    EXPECT_EQ(ini.read("System", "MonitorTurntable"), "0");
    EXPECT_EQ(settings.getInt("VideoSource", "Error", 0), -268435455);
    EXPECT_EQ(ini.read("VideoSource", "ErrorType"), "EdsOpenSession");
}

// Without a stored value the class is LocaleChinese; after a write, the stored text is returned.
TEST_F(SettingsTest, LocaleClassDefaultsToChinese) {
    Settings settings(dataRoot, programFolder);
    EXPECT_EQ(settings.localeClass(), "LocaleChinese");
    ASSERT_TRUE(settings.setString("App", "LocaleClass", "LocaleEnglish"));
    EXPECT_EQ(settings.localeClass(), "LocaleEnglish");
}

// path is taken by reference, so dropping the trailing slash changes the caller's string. The
// missing parents one and two are created before three, and a second call on the existing folder
// still succeeds.
TEST_F(SettingsTest, EnsureDirectoryCreatesMissingParentsOutermostFirst) {
    std::string path = root.file("one/two/three/");
    EXPECT_TRUE(Settings::ensureDirectory(path));
    EXPECT_EQ(path, root.file("one/two/three"));  // the trailing separator is dropped in place
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(Settings::ensureDirectory(path));  // existing: still true
}

// "/" already exists, so it succeeds, and an empty path fails. A regular file anywhere in the path
// fails the call, and nothing is created below it, as the check after the loop confirms. A
// relative name with no parent part fails.
TEST_F(SettingsTest, EnsureDirectoryFailsWithoutCreatingAnything) {
    ASSERT_TRUE(writeTextFile(root.file("file"), "x"));
    struct Case {
        std::string path;
        bool expected;
    } cases[] = {
        {"/", true},
        {"", false},
        {"/no", false},  // as short as a root: checked, never created
        {root.file("file"), false},  // a file is not a folder
        {root.file("file/a/b"), false},
        {"relative-without-parent", false},
    };
    // Case is not const because ensureDirectory may rewrite the path in place.
    for (Case& c : cases) EXPECT_EQ(Settings::ensureDirectory(c.path), c.expected) << c.path;
    EXPECT_FALSE(fs::exists(root.file("file/a")));
    EXPECT_FALSE(fs::exists("/no"));
}

// destroyInstance drops the instance, so the next instance() call builds a new one. The value set
// by setInputType goes back to its default of 1, while the value from setInt comes back from the
// user file.
TEST(SettingsInstance, FollowsTheEnvironmentAndStartsAfreshAfterDestroy) {
    test::TempDataRoot root;
    Settings& first = Settings::instance();
    EXPECT_EQ(&first, &Settings::instance());
    EXPECT_EQ(first.dataRoot(), root.path());
    ASSERT_NE(std::getenv("ROTALUX_PROGRAM_DIR"), nullptr);
    EXPECT_EQ(first.programFolder(), std::getenv("ROTALUX_PROGRAM_DIR"));
    first.setInputType(2);
    ASSERT_TRUE(first.setInt("Save", "FileType", 4));

    Settings::destroyInstance();
    Settings& second = Settings::instance();
    EXPECT_EQ(second.inputType(), 1);  // held in memory only
    EXPECT_EQ(second.getInt("Save", "FileType", 1), 4);  // the file is the source of truth
}

// Sets (or, with nullptr, unsets) one environment variable for the scope.
class ScopedEnv {
public:
    // Saves any existing value before overwriting it; a null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable when it had none before.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name string must outlive the object, as string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// Set variables win, with trailing slashes and doubled slashes removed. After the inner block, an
// empty data root counts as unset, so the data root and the desktop fall back under HOME, whose
// trailing slash is dropped.
TEST(Paths, EnvironmentChoosesTheFoldersAndFallsBackToHome) {
    ScopedEnv home("HOME", "/home/someone/");
    {
        ScopedEnv data("ROTALUX_DATA_ROOT", "/srv/data//");
        ScopedEnv desktop("XDG_DESKTOP_DIR", "/home/someone/Schreibtisch");
        ScopedEnv program("ROTALUX_PROGRAM_DIR", "/opt/rotalux/share/");
        EXPECT_EQ(dataRootFolder(), "/srv/data");
        EXPECT_EQ(desktopFolder(), "/home/someone/Schreibtisch");
        EXPECT_EQ(programFolder(), "/opt/rotalux/share");
    }
    // These objects are created after the inner block's destructors restored the earlier values,
    // so they save and restore the outer state.
    ScopedEnv data("ROTALUX_DATA_ROOT", "");
    ScopedEnv desktop("XDG_DESKTOP_DIR", nullptr);
    ScopedEnv program("ROTALUX_PROGRAM_DIR", nullptr);
    EXPECT_EQ(dataRootFolder(), "/home/someone/Rotalux");
    EXPECT_EQ(desktopFolder(), "/home/someone/Desktop");
    // A test binary is not installed, so the source tree's resources are the program folder.
    EXPECT_TRUE(fs::exists(programFolder() + "/config.ini")) << programFolder();
}

// No extra separator follows one that is already there, and none is added after an empty first
// part.
TEST(Paths, JoinPathAddsExactlyOneSeparator) {
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
    EXPECT_EQ(joinPath("", "b"), "b");
}

// The shipped template holds every key with the default its readers use, so a first
// start behaves exactly like a start without any file.
TEST(ShippedTemplate, HoldsTheDefaultOfEveryIndexedKey) {
    // Reads the template from the program folder named by the environment, the same file a first
    // start copies.
    const char* programDir = std::getenv("ROTALUX_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    std::optional<std::string> text = readSmallFile(std::string(programDir) + "/config.ini");
    ASSERT_TRUE(text.has_value());
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"System", "ImageBlockSize", "15"},       {"System", "ImageBlockChangedThreshold", "25"},
        {"System", "AddNewKeyFrameThreshold", "1000"}, {"System", "DetectedHandThreshold", "30"},
        {"System", "MonitorTurntable", "1"},      {"Turn", "Period", "120000"},
        {"Turn", "PeriodMeasured", "0"},          {"Turn", "PeriodSampleTolerance1", "1500"},
        {"Turn", "PeriodSampleTolerance2", "5000"}, {"Turn", "AddTurnKeyFrameStatic", "0"},
        {"Turn", "AddTurnKeyFrameSpanTime", "3000"}, {"Turn", "AddTurnKeyFrameStaticTime", "2000"},
        {"Turn", "TestSpeed", ""},                {"VideoSource", "KeyFrameSource", "2"},
        {"VideoSource", "Error", "0"},            {"VideoSource", "ErrorType", ""},
        {"VideoInput", "IdealFrameRate", "30"},   {"VideoInput", "TimeOut", "5000"},
        {"View", "RefreshPeriod", "100"},         {"View", "InputType", "1"},
        {"View", "ReferenceAlpha", "127"},        {"View", "WindowBorder", "70"},
        {"View", "MarginHeight", "10"},           {"View", "ScrollBarHeight", "20"},
        {"View", "MessageTipHeight", "20"},       {"View", "TopPartHeight", "100"},
        {"View", "BottomPartHeight", "72"},       {"View", "PreviewControlWidth", "640"},
        {"View", "PreviewControlHeight", "480"},  {"App", "LocaleClass", "LocaleChinese"},
        {"App", "FramesPerPicture", "30"},        {"App", "HomeAddress", ""},
        {"Save", "FileType", "1"},                {"Flash", "FlashHomeDir", "Flash"},
        {"HTML5", "Html5HomeDir", "Html5"},       {"GIF", "ImageWidth", "360"},
        {"GIF", "MaxFileSize", "3145728"},        {"Logo", "FontSize", "24"},
        {"EraseBG", "SliceImageWidth", "400"},
    };
    // findValue returns the exact stored text, so an empty expected value requires the key to be
    // present with no value; a missing key gives nullopt and fails.
    for (const Case& c : cases) EXPECT_EQ(ini::findValue(*text, c.section, c.key), c.value) << c.section << "/" << c.key;
}

}  // namespace
}  // namespace rotalux
