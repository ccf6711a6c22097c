/*
 * Tests the folder and text-file helpers against real files under a temporary root: copying a
 * folder tree with and without overwriting, deleting a tree that holds read-only entries, reading
 * lines with a length cap, and writing exact bytes. The test-side writeTextFile takes the path
 * first, while Vortiq::writeTextFile takes the text first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/file_utilities.h"
#include "support/temp_data_root.h"

namespace {

using rotalux::test::readTextFile;
using rotalux::test::TempDataRoot;
using rotalux::test::writeTextFile;
namespace fs = std::filesystem;

TEST(CopyFolder, CopiesNestedEntriesAndOverwritesUnlessAskedNotTo) {
    TempDataRoot root;
    writeTextFile(root.file("src/a.txt"), "new a");
    writeTextFile(root.file("src/sub/deeper/b.txt"), "new b");
    writeTextFile(root.file("dst/a.txt"), "old a");

    // Passing true keeps the existing dst/a.txt ("old a") but still creates sub/deeper for b.txt;
    // the false call below overwrites it with "new a".
    Vortiq::copyFolder(root.file("src"), root.file("dst"), true);
    EXPECT_EQ(readTextFile(root.file("dst/a.txt")), "old a");
    EXPECT_EQ(readTextFile(root.file("dst/sub/deeper/b.txt")), "new b");

    Vortiq::copyFolder(root.file("src"), root.file("dst"), false);
    EXPECT_EQ(readTextFile(root.file("dst/a.txt")), "new a");

    // An empty source copies nothing, and the destination folder is not even created.
    Vortiq::copyFolder("", root.file("untouched"), false);
    EXPECT_FALSE(fs::exists(root.file("untouched")));
}

TEST(DeleteFolder, RemovesEverythingAlsoReadOnlyEntries) {
    TempDataRoot root;
    writeTextFile(root.file("gone/a.txt"), "a");
    writeTextFile(root.file("gone/sub/b.txt"), "b");
    // Making the file and its folder read-only, with no write bit on sub, means removal only
    // succeeds if deleteFolder lifts these permissions first.
    fs::permissions(root.file("gone/sub/b.txt"), fs::perms::owner_read);
    fs::permissions(root.file("gone/sub"), fs::perms::owner_read | fs::perms::owner_exec);
    Vortiq::deleteFolder(root.file("gone"));
    EXPECT_FALSE(fs::exists(root.file("gone")));
    Vortiq::deleteFolder("");  // nothing happens
}

TEST(ReadTextLines, ReadsLinesWithoutTheirEndsAndStopsAtAnOverlongLine) {
    TempDataRoot root;
    std::vector<std::string> lines = {"stale"};
    // A failed read returns false and leaves the vector as it was; a successful read replaces its
    // contents rather than appending.
    EXPECT_FALSE(Vortiq::readTextLines(root.file("missing.txt"), lines));
    EXPECT_EQ(lines, std::vector<std::string>{"stale"});

    // Both "\r\n" and "\n" end a line, the blank line is kept as "", and a last line without an
    // end is still returned.
    writeTextFile(root.file("err.txt"), "first\r\nsecond\n\nlast");
    ASSERT_TRUE(Vortiq::readTextLines(root.file("err.txt"), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"}));

    // The 2999-character line is accepted, but the 3000-character line stops reading: the call
    // still returns true, with only the first line, and "after" is never reached.
    writeTextFile(root.file("long.txt"), std::string(2999, 'x') + "\n" + std::string(3000, 'y') + "\nafter\n");
    ASSERT_TRUE(Vortiq::readTextLines(root.file("long.txt"), lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 2999u);
}

TEST(WriteTextFile, WritesExactlyTheBytesAndReportsFailure) {
    TempDataRoot root;
    // The 15 bytes include a CR and an embedded zero, and the older content is longer, so an exact
    // round trip also shows that the file is truncated.
    const std::string text("line\r\nwith\0zero", 15);
    writeTextFile(root.file("t.txt"), "a much longer older content");
    EXPECT_TRUE(Vortiq::writeTextFile(text, root.file("t.txt")));
    EXPECT_EQ(readTextFile(root.file("t.txt")), text);
    EXPECT_FALSE(Vortiq::writeTextFile(text, root.file("no/folder/t.txt")));
}

}  // namespace
