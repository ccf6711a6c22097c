// The publishing wizard's logic (address checks, steps, embed code) and the .swf
// association written for the current user.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/string_table.h"
#include "publish/flash_wizard.h"
#include "publish/swf_association.h"
#include "storage/test_animation.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;
using rotalux::test::readTextFile;

// Puts a carriage return before every line feed, so text written with \n line ends can be compared
// with embed code that uses \r\n: "a\nb" becomes "a\r\nb". A text that already holds \r\n would
// get a second \r.
std::string withCrLf(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

// The whole embed code expected for the default settings with the player and data folder set
// below. Each & inside an attribute value appears as &amp;. The raw literal's line ends are plain
// \n, so the test passes it through withCrLf before comparing.
constexpr std::string_view kExpectedCode =
    R"(<object width="480px" height="404px" align="middle" codebase="http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=9,0,0,0" classid="clsid:d27cdb6e-ae6d-11cf-96b8-444553540000">
<param name="allowScriptAccess" value="always" />
<param name="allowFullScreen" value="true" />
<param name="movie" value="http://www.example.com/flash/Vir3OZodudi.swf?target=shows/20131207_2&amp;showFrameBorder=false&amp;locale=LocaleChinese&amp;sm=true" />
<param name="quality" value="high" />
<param name="wmode" value="window" />
<embed width="480px" height="404px" src="http://www.example.com/flash/Vir3OZodudi.swf?target=shows/20131207_2&amp;showFrameBorder=false&amp;locale=LocaleChinese&amp;sm=true" align="middle" pluginspage="http://www.macromedia.com/go/getflashplayer" type="application/x-shockwave-flash" allowfullscreen="true" allowscriptaccess="always" quality="high" wmode="window"></embed>
</object>)";

// Only the two addresses are set; every other field keeps its default. The expected text shows
// what those defaults produce: 480px by 404px, showFrameBorder=false, LocaleChinese, sm=true and
// no autoRotateDelay parameter.
TEST(FlashWizardTest, EmbedCodeWithTheDefaultSettings) {
    FlashEmbedValues values;
    values.playerAddress = "http://www.example.com/flash/Vir3OZodudi.swf";
    values.dataFolderAddress = "shows/20131207_2";
    EXPECT_EQ(flashEmbedCode(values), withCrLf(kExpectedCode));
}

TEST(FlashWizardTest, EmbedSizeAndMovieAddress) {
    // The first four fields are inputs; width, height and movie are the results each case expects.
    struct Case {
        bool border;
        bool singleFile;
        bool sm;
        int32_t delay;
        int32_t width, height;
        std::string_view movie;
    };
    // Tracing the cases: without a border, 480x360 becomes 480x404. A border adds 10 to each side,
    // giving 490x414; it also drops showFrameBorder=false from the address, writes sm=false and
    // appends autoRotateDelay=3000. A delay of 0 adds no delay parameter. Single-file mode
    // replaces the whole movie address with a fixed one and ignores the player, the folder and the
    // delay.
    const Case cases[] = {
        {false, false, true, 0, 480, 404, "http://s.example/p/V.swf?target=d&showFrameBorder=false&locale=LocaleChinese&sm=true"},
        {true, false, false, 3000, 490, 414, "http://s.example/p/V.swf?target=d&locale=LocaleChinese&sm=false&autoRotateDelay=3000"},
        {false, true, true, 3000, 480, 404, "http://xxxxxxxxxxxxxxxxxx.swf"},
    };
    for (const Case& c : cases) {
        // The aggregate initializer fills the fields in declaration order: the size, the border
        // and single-file flags, the player address, the data folder, the locale, the sm flag and
        // the delay.
        FlashEmbedValues values{480, 360, c.border, c.singleFile, "http://s.example/p/V.swf", "d", "LocaleChinese", c.sm, c.delay};
        EXPECT_EQ(flashEmbedWidth(values), c.width);
        EXPECT_EQ(flashEmbedHeight(values), c.height);
        EXPECT_EQ(flashEmbedMovieAddress(values), c.movie);
        // The computed size must also reach the object and embed attributes, written with a px
        // suffix.
        EXPECT_NE(flashEmbedCode(values).find("width=\"" + std::to_string(c.width) + "px\" height=\"" +
                                              std::to_string(c.height) + "px\""),
                  std::string::npos);
    }
    // A typed address cannot end the attribute or add a parameter.
    FlashEmbedValues hostile{480, 360, false, false, "http://s.example/\"><b>/V.swf", "a&b #c"};
    // The quote and angle bracket typed into the player address must not appear verbatim anywhere
    // in the generated code.
    const std::string code = flashEmbedCode(hostile);
    EXPECT_EQ(code.find("\"><b>"), std::string::npos);
    // The folder "a&b #c" is percent-encoded, with & as %26, space as %20 and # as %23. It
    // therefore stays a single target value, and the next parameter's & still follows it.
    EXPECT_NE(flashEmbedMovieAddress(hostile).find("target=a%26b%20%23c&"), std::string::npos);
}

TEST(FlashWizardTest, AddressChecks) {
    // Accepted addresses have an http or https scheme in any letter case, a host and a file name
    // after the last slash. Refused are a missing scheme, another scheme, a bare host with or
    // without a trailing slash, an empty host and empty text.
    const std::pair<std::string_view, bool> players[] = {
        {"http://www.example.com/Vir3OZodudi.swf", true}, {"HTTP://WWW.EXAMPLE.COM/a/b/V.swf", true},
        {"https://www.example.com/V.swf", true},           {"www.example.com/V.swf", false},
        {"ftp://www.example.com/V.swf", false},            {"http://www.example.com", false},
        {"http://www.example.com/", false},                {"http:///V.swf", false},
        {"", false},
    };
    // Streaming the entry names the failing address in the test output.
    for (const auto& [entry, accepted] : players) EXPECT_EQ(isPlayerAddress(std::string(entry)), accepted) << entry;
    // The folder is the address cut before its last slash: the file name and that slash are
    // dropped.
    EXPECT_EQ(playerFolderAddress("http://a.example/p/V.swf"), "http://a.example/p");

    // The result is the part of the address below the player's folder, without a trailing slash.
    // It is empty for the folder itself, for a sibling whose name only starts with the folder's
    // text ("px" next to "p") and for another host.
    const std::pair<std::string_view, std::string_view> folders[] = {
        {"http://a.example/p/shows/x", "shows/x"},
        {"http://a.example/p/x/", "x"},
        {"http://a.example/px/x", ""},  // beside the player's folder, not in it
        {"http://a.example/p", ""},
        {"http://a.example/p/", ""},
        {"http://b.example/p/x", ""},
    };
    for (const auto& [entry, address] : folders)
        EXPECT_EQ(dataFolderAddressIn(std::string(entry), "http://a.example/p"), address) << entry;
}

TEST(FlashWizardTest, FolderModeSteps) {
    // The fixture supplies the settings that the wizard reads its defaults from and writes the
    // accepted player address to.
    rotalux::test::StorageFixture fixture;
    // Folder mode: a local data folder and no single file, so the wizard begins at step 1, asking
    // for the player's address.
    FlashWizard wizard(fixture.settings, "/home/u/Rotalux/Flash/20131207_2", "");
    FlashWizardView view = wizard.view();
    EXPECT_EQ(view.step, 1);
    EXPECT_EQ(view.entry, rotalux::loadString(203));
    EXPECT_EQ(view.stepText, rotalux::loadString(201, fixture.settings.playerFile()));
    // Step 1 has nothing to go back to.
    EXPECT_FALSE(view.showPrevious);

    // An address without a scheme is refused with a message that repeats the typed text, and the
    // wizard stays on step 1.
    EXPECT_EQ(wizard.next("www.example.com/V.swf"), rotalux::loadString(212, "www.example.com/V.swf"));
    EXPECT_EQ(wizard.step(), 1);
    // An accepted address returns an empty message and is stored in the settings at once, before
    // the wizard finishes.
    EXPECT_EQ(wizard.next("http://www.example.com/flash/Vir3OZodudi.swf"), "");
    EXPECT_EQ(fixture.settings.getString("Flash", "Vir3OZodudiURL"), "http://www.example.com/flash/Vir3OZodudi.swf");
    view = wizard.view();
    EXPECT_EQ(view.step, 2);
    // Step 2 proposes the player's folder followed by the last name of the local data folder.
    EXPECT_EQ(view.entry, "http://www.example.com/flash/20131207_2");
    EXPECT_EQ(view.note, rotalux::loadString(207, "http://www.example.com/flash", "20131207_2"));

    // A folder outside the player's folder is refused with a message naming the folder it must lie
    // in.
    EXPECT_EQ(wizard.next("http://www.example.com/other/20131207_2"), rotalux::loadString(213, "http://www.example.com/flash"));
    // A deeper folder is accepted; its part below the player's folder, shows/20131207_2, becomes
    // the target in the code.
    EXPECT_EQ(wizard.next("http://www.example.com/flash/shows/20131207_2"), "");
    view = wizard.view();
    EXPECT_EQ(view.step, 3);
    EXPECT_TRUE(view.showPrevious);
    EXPECT_FALSE(view.showOpenFolder);
    EXPECT_EQ(view.nextText, rotalux::loadString(211));
    EXPECT_NE(view.code.find("Vir3OZodudi.swf?target=shows/20131207_2&amp;"), std::string::npos);
    // Going back and accepting a folder again returns to step 3. There the typed text is not
    // checked: an empty entry finishes the wizard.
    wizard.previous();
    EXPECT_EQ(wizard.step(), 2);
    wizard.next("http://www.example.com/flash/20131207_2");
    EXPECT_EQ(wizard.next(""), "");
    EXPECT_TRUE(wizard.finished());
}

TEST(FlashWizardTest, SingleFileModeStartsWithTheCode) {
    rotalux::test::StorageFixture fixture;
    // The frame border setting should give the 490x414 size traced in the border case above.
    fixture.settings.setBool("Flash", "ShowFrameBorder", true);
    // Single-file mode: no data folder, only a .swf file. The wizard skips straight to the code at
    // step 3.
    FlashWizard wizard(fixture.settings, "", "/home/u/show.swf");
    const FlashWizardView view = wizard.view();
    EXPECT_EQ(view.step, 3);
    EXPECT_EQ(view.stepText, rotalux::loadString(307));
    EXPECT_FALSE(view.showPrevious);
    EXPECT_TRUE(view.showOpenFolder);
    // The folder to open is the file's own path.
    EXPECT_EQ(view.folderToShow, "/home/u/show.swf");
    EXPECT_NE(view.code.find("width=\"490px\" height=\"414px\""), std::string::npos);
    EXPECT_NE(view.code.find("http://xxxxxxxxxxxxxxxxxx.swf"), std::string::npos);
    // Step 3 is the first step in this mode, so going back leaves the step unchanged.
    wizard.previous();
    EXPECT_EQ(wizard.step(), 3);
}

// XDG_DATA_HOME and XDG_CONFIG_HOME point into the test's folder while it lives.
class XdgFolders {
public:
    // Records each variable's current value, or its absence, before overwriting it, so the
    // destructor can put the environment back as it was.
    explicit XdgFolders(const std::string& root) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The last argument, 1, makes setenv replace any existing value.
        setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }
    // A variable that was unset before is removed again rather than left set to an empty string.
    ~XdgFolders() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Copying is deleted so that only one object restores the saved variables.
    XdgFolders(const XdgFolders&) = delete;
    XdgFolders& operator=(const XdgFolders&) = delete;

private:
    // Pairs of variable name and previous value; nullopt marks a variable that was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SwfAssociationTest, WrittenForTheCurrentUserAndUnchangedByASecondCall) {
    // Both XDG folders point inside this root, so the desktop entry goes under share/applications
    // and the association list goes under config.
    rotalux::test::TempDataRoot root;
    XdgFolders xdg(root.path());
    const std::string mimeApps = root.file("config/mimeapps.list");
    // The existing list holds a comment, an unrelated type and a Flash default with two earlier
    // handlers, all of which the writer must respect.
    rotalux::test::writeTextFile(mimeApps,
                                 "# the user's choices\n[Default Applications]\ntext/html=firefox.desktop\n"
                                 "application/x-shockwave-flash=oldplayer.desktop\n\n"
                                 "[Added Associations]\napplication/x-shockwave-flash=oldplayer.desktop;other.desktop;\n");
    // The space in the path forces the Exec line to quote the program.
    const std::string player = "/opt/Rotalux 2/bin/rotalux-swfplayer";
    ASSERT_TRUE(registerSwfAssociation(player));
    const std::string entry = readTextFile(root.file("share/applications/rotalux-swfplayer.desktop"));
    EXPECT_NE(entry.find("\nExec=\"/opt/Rotalux 2/bin/rotalux-swfplayer\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-shockwave-flash;application/vnd.adobe.flash.movie;\n"), std::string::npos);
    // The new entry replaces the Flash default and is put first in Added Associations, with the
    // earlier handlers kept after it in their order. The second MIME type is appended to both
    // sections. The comment, the unrelated line and the blank line between the sections stay as
    // they were.
    const std::string expected =
        "# the user's choices\n[Default Applications]\ntext/html=firefox.desktop\n"
        "application/x-shockwave-flash=rotalux-swfplayer.desktop;\n"
        "application/vnd.adobe.flash.movie=rotalux-swfplayer.desktop;\n\n"
        "[Added Associations]\n"
        "application/x-shockwave-flash=rotalux-swfplayer.desktop;oldplayer.desktop;other.desktop;\n"
        "application/vnd.adobe.flash.movie=rotalux-swfplayer.desktop;\n";
    EXPECT_EQ(readTextFile(mimeApps), expected);

    // The modification times are recorded to show that a second identical call writes neither
    // file.
    const auto entryTime = fs::last_write_time(root.file("share/applications/rotalux-swfplayer.desktop"));
    const auto listTime = fs::last_write_time(mimeApps);
    ASSERT_TRUE(registerSwfAssociation(player));
    EXPECT_EQ(readTextFile(mimeApps), expected);
    EXPECT_EQ(readTextFile(root.file("share/applications/rotalux-swfplayer.desktop")), entry);
    EXPECT_EQ(fs::last_write_time(mimeApps), listTime) << "an unchanged file is not rewritten";
    EXPECT_EQ(fs::last_write_time(root.file("share/applications/rotalux-swfplayer.desktop")), entryTime);
}

TEST(SwfAssociationTest, NewFilesAndAQuotedProgramPath) {
    rotalux::test::TempDataRoot root;
    XdgFolders xdg(root.path());
    // The program path holds a quote, a dollar sign, a backquote, a backslash and a percent sign,
    // and no list or entry exists beforehand.
    ASSERT_TRUE(registerSwfAssociation("/opt/a\"b$c`d\\e%f/rotalux-swfplayer"));
    // With no earlier list, both sections are created holding only the new entry.
    EXPECT_EQ(readTextFile(root.file("config/mimeapps.list")),
              "[Default Applications]\napplication/x-shockwave-flash=rotalux-swfplayer.desktop;\n"
              "application/vnd.adobe.flash.movie=rotalux-swfplayer.desktop;\n\n[Added Associations]\n"
              "application/x-shockwave-flash=rotalux-swfplayer.desktop;\n"
              "application/vnd.adobe.flash.movie=rotalux-swfplayer.desktop;\n");
    // In the file, each quote, dollar sign or backquote gets a backslash, and each backslash gets
    // doubled. Each backslash is then doubled again as part of a string value, and the percent
    // sign becomes %% so it is not read as a field code.
    EXPECT_EQ(swfDesktopEntryText("/opt/a\"b$c`d\\e%f/p").find("Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/p\" %f\n") !=
                  std::string::npos,
              true);
}

}  // namespace
