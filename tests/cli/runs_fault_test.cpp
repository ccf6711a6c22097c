// Runs that share a data root, and the messages a script sees when an input cannot be used:
// two imports of different videos at the same time each publish only their own pictures, a
// recording is not silently replaced, and every refusal says once what went wrong.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "capture/test_videos.h"
#include "cli/commands.h"
#include "codecs/picture_codecs.h"
#include "core/run_folder.h"
#include "support/held_http_server.h"
#include "support/temp_data_root.h"

namespace rotalux::cli {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

CliRun runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Console console{out, err};
    CliRun run;
    run.status = runCommandLine(args, console);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Mean green of a picture, -1 when it cannot be read.
double greyOf(const std::string& path) {
    RgbImage picture;
    if (!codecs::loadPicture(path, picture)) return -1;
    double sum = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) sum += picture.at(x, y).green;
    return sum / (picture.width * picture.height);
}

// Two imports of different videos, started together in two processes under one data root:
// each output holds its own video's pictures only (dark ones from one, light ones from the
// other), all of them.
TEST(RunsFaults, ConcurrentVideoImportsKeepTheirPicturesApart) {
    test::TempDataRoot root;
    const std::string dark = root.file("dark.avi"), light = root.file("light.avi");
    ASSERT_TRUE(Vortiq::test::writeVideo(dark, 60, [](int k, cv::Mat& f) { f.setTo(cv::Scalar::all(10 + k % 8)); }));
    ASSERT_TRUE(Vortiq::test::writeVideo(light, 60, [](int k, cv::Mat& f) { f.setTo(cv::Scalar::all(230 + k % 8)); }));
    const std::string sets[2] = {root.file("set-dark"), root.file("set-light")};
    const std::string videos[2] = {dark, light};
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            const CliRun run = runCli({"import", "--video", videos[i], "--set", "App.FramesPerPicture=1", "--set",
                                       "App.AutoRemove=0", "--publish", "pictures:" + sets[i]});
            ::_exit(run.status);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sets[i]);
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(sets[i] + "/pictures")) {
            const double grey = greyOf(entry.path().string());
            EXPECT_TRUE(i == 0 ? grey < 60 : grey > 180) << entry.path() << " " << grey;
            ++count;
        }
        EXPECT_EQ(count, 30u);  // thirty evenly spaced of the sixty
    }
    // The children ended without cleaning up (as a killed run does): their working folders
    // are free and the next run removes them.
    EXPECT_FALSE(fs::is_empty(root.file("videoPictures")));
    RunFolder::removeAbandoned(root.file("videoPictures"));
    EXPECT_TRUE(fs::is_empty(root.file("videoPictures")));
}

// What a script reads when an input or a target cannot be used: the reason, once.
TEST(RunsFaults, RefusalsSayWhatWentWrongOnce) {
    test::TempDataRoot root;
    ASSERT_TRUE(test::writeTextFile(root.file("empty.avi"), ""));
    ASSERT_TRUE(test::writeTextFile(root.file("notes.avi"), "no video in here at all"));
    ASSERT_TRUE(test::writeTextFile(root.file("a-file"), "not a folder"));
    ASSERT_EQ(::mkfifo(root.file("pipe.avi").c_str(), 0600), 0);
    ASSERT_TRUE(Vortiq::test::writeVideo(root.file("short.avi"), 7 * 30, Vortiq::test::paintFrameNumber));
    fs::create_directories(root.file("shots"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(codecs::saveJpeg(RgbImage(8, 8), root.file("shots/" + std::to_string(i) + ".jpg")));
    ASSERT_TRUE(test::writeTextFile(root.file("logo.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "cut short"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"missing video", {"import", "--video", root.file("missing.avi")}, "cannot open the file"},
        {"empty video", {"import", "--video", root.file("empty.avi")}, "the file is empty"},
        {"corrupt video", {"import", "--video", root.file("notes.avi")}, "not a video the program can read"},
        {"fifo video", {"import", "--video", root.file("pipe.avi")}, "not a regular file"},
        {"short video", {"import", "--video", root.file("short.avi")}, "7 pictures were taken from the video and 7"},
        {"file as folder", {"import", "--folder", root.file("a-file")}, root.file("a-file") + " is not a folder"},
        {"damaged logo",
         {"import", "--folder", root.file("shots"), "--logo", root.file("logo.png"), "--publish",
          "gif:" + root.file("out.gif")},
         "the logo picture " + root.file("logo.png") + " cannot be read"},
        {"unreachable logo",
         {"import", "--folder", root.file("shots"), "--logo", "http://127.0.0.1:9/logo.png", "--publish",
          "gif:" + root.file("out.gif")},
         "could not be downloaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCli(c.args);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        const std::string failed = "动画导入失败!";
        const size_t first = run.err.find(failed);
        EXPECT_TRUE(first == std::string::npos || run.err.find(failed, first + 1) == std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(root.file("out.gif")));
}

// Sizes from a damaged settings file are not taken at their word: the output gets the
// default size instead of an allocation of many gigabytes.
TEST(RunsFaults, DamagedSettingsSizesFallBackToTheirDefaults) {
    test::TempDataRoot root;
    fs::create_directories(root.file("shots"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(codecs::saveJpeg(RgbImage(64, 48), root.file("shots/" + std::to_string(i) + ".jpg")));
    const std::string page = root.file("site/p.html");
    const CliRun run = runCli({"import", "--folder", root.file("shots"), "--set", "HTML5.ImageWidth=2147483647", "--set",
                               "HTML5.ImageHeight=-5", "--set", "HTML5.EnlargeScale=100000", "--publish", "html5:" + page});
    ASSERT_EQ(run.status, 0) << run.err;
    RgbImage small, big;
    ASSERT_TRUE(codecs::loadPicture(root.file("site/p_files/small/0.jpg"), small));
    ASSERT_TRUE(codecs::loadPicture(root.file("site/p_files/big/0.jpg"), big));
    EXPECT_EQ(small.width, 480);
    EXPECT_EQ(small.height, 360);
    EXPECT_EQ(big.width, 960);
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A logo that the settings name at a web address and that cannot be used does not cost the
// save: the GIF is published exactly as without a logo, and the address and the reason come
// as a warning (a logo that loads is stamped without one).
TEST(RunsFaults, RemoteLogoThatCannotBeLoadedIsAWarningAndTheGifIsPublishedWithoutIt) {
    test::TempDataRoot root;
    fs::create_directories(root.file("shots"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(codecs::saveJpeg(RgbImage(64, 48), root.file("shots/" + std::to_string(i) + ".jpg")));
    RgbImage logo(16, 16);
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) logo.at(x, y) = {255, 255, 255};
    ASSERT_TRUE(codecs::savePng(logo, root.file("logo.png")));
    const auto publishGif = [&](const std::string& name, const std::string& address) {
        return runCli({"import", "--folder", root.file("shots"), "--json", "--set", "Logo.Address=" + address, "--set",
                       "GIF.ImageWidth=64", "--set", "GIF.ImageHeight=48", "--publish", "gif:" + root.file(name)});
    };
    const CliRun plain = publishGif("plain.gif", "");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string withoutLogo = fileBytes(root.file("plain.gif"));
    ASSERT_FALSE(withoutLogo.empty());

    struct Case {
        const char* name;
        std::string body;    // served with status; empty status: the port refuses
        std::string status;  // "local": the address is the file body names
        std::string reason;  // in the warning; empty: no warning, the logo is stamped
    };
    const std::vector<Case> cases = {
        {"refused", "", "", "127.0.0.1"},
        {"not found", "gone", "404 Not Found", "HTTP 404"},
        {"not a picture", "<html>a page, not a picture</html>", "200 OK", "no picture"},
        {"a picture", fileBytes(root.file("logo.png")), "200 OK", ""},
        {"missing local file", root.file("gone.png"), "local", "cannot read the picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RefusingPort refusing;
        test::HeldHttpServer server;
        ASSERT_NE(server.port(), 0);
        const bool local = c.status == "local";
        const std::string address = local ? c.body : c.status.empty() ? refusing.url("/logo.png") : server.url("/logo.png");
        if (!c.status.empty() && !local) server.release(c.body, c.status);
        const std::string name = std::string(c.name) + ".gif";
        const CliRun run = publishGif(name, address);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string gif = fileBytes(root.file(name));
        ASSERT_FALSE(gif.empty());
        const size_t warning = run.out.find(R"({"event":"warning")");
        if (c.reason.empty()) {
            EXPECT_EQ(warning, std::string::npos) << run.out;
            EXPECT_NE(gif, withoutLogo);
            continue;
        }
        EXPECT_EQ(gif, withoutLogo);
        ASSERT_NE(warning, std::string::npos) << run.out;
        const std::string line = run.out.substr(warning, run.out.find('\n', warning) - warning);
        EXPECT_NE(line.find(address), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_LT(warning, run.out.find(R"({"event":"published")")) << run.out;
        EXPECT_NE(run.err.find("warning: "), std::string::npos) << run.err;
    }
}

// A recording is not replaced by the next one without --overwrite.
TEST(RunsFaults, DemoOutRefusesAnExistingRecording) {
    test::TempDataRoot root;
    const std::string out = root.file("rec");
    ASSERT_EQ(runCli({"demo", "--fast", "--out", out}).status, 0);
    const auto before = fs::last_write_time(out + "/animationData.xml");
    const CliRun again = runCli({"demo", "--fast", "--out", out});
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.err.find("add --overwrite"), std::string::npos) << again.err;
    EXPECT_EQ(fs::last_write_time(out + "/animationData.xml"), before);
    EXPECT_EQ(runCli({"demo", "--fast", "--out", out, "--overwrite"}).status, 0);
}

}  // namespace
}  // namespace rotalux::cli
