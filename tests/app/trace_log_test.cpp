// The trace log writes only into a file that existed at its first entry.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/trace_log.h"
#include "support/temp_data_root.h"

namespace {

using rotalux::TraceLog;
using rotalux::test::readTextFile;
using rotalux::test::TempDataRoot;
using rotalux::test::writeTextFile;

// '#' in the shape stands for any decimal digit; everything else must match exactly.
bool matchesShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '#' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

TEST(TraceLogTest, WithoutAFileAtTheFirstEntryNothingIsEverLogged) {
    TempDataRoot folder;
    const std::string path = folder.file("RotaluxLog.txt");
    TraceLog log(folder.path());
    log.write("CVortiqDlg", "Place4");
    EXPECT_FALSE(log.enabled());
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_TRUE(writeTextFile(path, ""));  // the user creates it during the run
    log.write("CVortiqDlg", "Place5");
    EXPECT_EQ(readTextFile(path), "");
}

TEST(TraceLogTest, AnExistingFileGetsOneStampedLinePerEntry) {
    TempDataRoot folder;
    const std::string path = folder.file("RotaluxLog.txt");
    ASSERT_TRUE(writeTextFile(path, "kept"));
    TraceLog log(folder.path());
    log.write("CVortiqDlg", "Place4");
    log.write("", "no place, no entry");
    log.write("OnlyPlace");
    EXPECT_TRUE(log.enabled());

    const std::string text = readTextFile(path);
    EXPECT_TRUE(matchesShape(text,
                             "kept"
                             "\n##/##/####, ##:##:##    CVortiqDlg Place4"
                             "\n##/##/####, ##:##:##    OnlyPlace "))
        << text;
}

TEST(TraceLogTest, AFileThatDisappearsLaterIsNotAFailure) {
    TempDataRoot folder;
    const std::string path = folder.file("RotaluxLog.txt");
    ASSERT_TRUE(writeTextFile(path, ""));
    TraceLog log(folder.path());
    log.write("First");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // no longer a file: the append fails quietly
    log.write("Second");
    EXPECT_TRUE(log.enabled());
}

}  // namespace
