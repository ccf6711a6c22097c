// Numbers from a hand-edited or damaged settings file: inside their range they are used,
// outside it (or not numbers at all) the default is, so nothing downstream overflows or
// floods the disk.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "core/paths.h"
#include "core/settings.h"
#include "core/settings_values.h"
#include "support/temp_data_root.h"

namespace {

using namespace rotalux;

struct Case {
    IntSetting setting;
    const char* stored;  // nullptr: key missing
    int32_t expected;
};

TEST(SettingsValues, OutOfRangeValuesReadAsTheDefault) {
    const Case cases[] = {
        {setting::turnPeriod, nullptr, 120000},
        {setting::turnPeriod, "20000", 20000},
        {setting::turnPeriod, "0", 120000},
        {setting::turnPeriod, "-1", 120000},
        {setting::turnPeriod, "-2147483648", 120000},
        {setting::turnPeriod, "99999999999", 120000},
        {setting::turnPeriod, "abc", 120000},
        {setting::periodSampleTolerance2, "2147483647", 5000},
        {setting::periodSampleTolerance2, "0", 0},
        {setting::periodSampleTolerance1, "-5", 1500},
        {setting::addTurnKeyFrameSpanTime, "0", 3000},
        {setting::addTurnKeyFrameSpanTime, "100", 100},
        {setting::addTurnKeyFrameStaticTime, "-1", 2000},
        {setting::imageWidth("HTML5"), "2147483647", 480},
        {setting::imageWidth("HTML5"), "4096", 4096},
        {setting::imageHeight("Flash"), "4097", 360},
        {setting::imageHeight("Flash"), "0", 360},
        {setting::imageWidth("GIF"), "-3", 360},
        {setting::imageHeight("GIF"), nullptr, 270},
        {setting::imageWidth("Pictures"), "6000", 6000},
        {setting::jpegQuality("HTML5"), "101", 90},
        {setting::enlargeScale("Flash"), "1000000", 2},
        {setting::enlargeScale("HTML5"), "4", 4},
    };
    test::TempDataRoot root;
    Settings settings(root.path(), root.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting.section) + "." + std::string(c.setting.key) + "=" +
                     (c.stored ? c.stored : "(missing)"));
        if (c.stored) ASSERT_TRUE(settings.setString(c.setting.section, c.setting.key, c.stored));
        EXPECT_EQ(c.setting.read(settings), c.expected);
        ASSERT_TRUE(settings.setString(c.setting.section, c.setting.key, ""));
    }
}

// A data root named relative to the current folder ends up in generated player sources and
// command files that run elsewhere; it is taken as absolute at once.
TEST(SettingsFolders, RelativeDataRootIsMadeAbsolute) {
    test::TempDataRoot root;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(root.path().c_str()), 0);
    ::setenv("ROTALUX_DATA_ROOT", "data/./d/", 1);
    const std::string folder = dataRootFolder();
    ::setenv("ROTALUX_DATA_ROOT", root.path().c_str(), 1);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(folder, root.path() + "/data/d");
}

}  // namespace
