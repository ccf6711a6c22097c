// Publishing the two Flash forms from the command line: the single file compiled by the real
// ActionScript compiler (about the size of its pictures once the unused copies are dropped),
// the data folder with its preview page, and a compile that fails reported as a failure.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "codecs/picture_codecs.h"
#include "support/synthetic_frames.h"
#include "support/temp_data_root.h"

namespace rotalux::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 6;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;

    size_t count(const std::string& event) const {
        size_t found = 0;
        for (size_t at = out.find("{\"event\":\"" + event + "\""); at != std::string::npos;
             at = out.find("{\"event\":\"" + event + "\"", at + 1))
            ++found;
        return found;
    }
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

std::string toolsFolder() {
    const char* tools = std::getenv("ROTALUX_TOOLS_DIR");
    const char* home = std::getenv("HOME");
    return tools && *tools ? tools : std::string(home ? home : "/") + "/.cache/rotalux-tools";
}

bool compilerInstalled() { return access((toolsFolder() + "/flash/bin/mxmlc").c_str(), X_OK) == 0; }

int64_t folderBytes(const std::string& folder) {
    int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += static_cast<int64_t>(entry.file_size());
    return bytes;
}

// Names the tools folder while it lives, and restores the previous one.
class ToolsFolderOverride {
public:
    explicit ToolsFolderOverride(const std::string& folder) {
        if (const char* value = std::getenv("ROTALUX_TOOLS_DIR")) previous_ = value;
        setenv("ROTALUX_TOOLS_DIR", folder.c_str(), 1);
    }
    ~ToolsFolderOverride() {
        if (previous_) setenv("ROTALUX_TOOLS_DIR", previous_->c_str(), 1);
        else unsetenv("ROTALUX_TOOLS_DIR");
    }
    ToolsFolderOverride(const ToolsFolderOverride&) = delete;
    ToolsFolderOverride& operator=(const ToolsFolderOverride&) = delete;

private:
    std::optional<std::string> previous_;
};

// Noisy pictures at the published big size, so that the pictures, not the player's code,
// make up most of a single file.
class FlashPublishTest : public ::testing::Test {
protected:
    test::TempDataRoot root;

    std::string noisyFolder() {
        const std::string folder = root.file("shots");
        fs::create_directories(folder);
        for (int i = 0; i < kPictures; ++i) {
            RgbImage picture = test::makeImage(480, 360, Rgb8{static_cast<uint8_t>(30 * i), 120, 200});
            test::addNoise(picture, static_cast<uint64_t>(i + 1), 60);
            EXPECT_TRUE(codecs::saveJpeg(picture, folder + "/shot" + std::to_string(i) + ".jpg", 95));
        }
        return folder;
    }

    std::vector<std::string> publishBoth(const std::string& swf, const std::string& data) {
        return {"import",  "--folder", noisyFolder(), "--json", "--publish", "flash:" + swf, "--publish",
                "flash-folder:" + data, "--size", "240x180", "--quality", "85"};
    }
};

TEST_F(FlashPublishTest, DataFolderHasItsPicturesDataFileAndPreviewPage) {
    const std::string data = root.file("site/turn");
    const CliRun run = runCli({"import", "--folder", noisyFolder(), "--json", "--publish", "flash-folder:" + data,
                               "--size", "240x180"});
    ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
    EXPECT_EQ(run.count("published"), 1u) << run.out;
    EXPECT_TRUE(fs::is_regular_file(data + "/animationData.xml"));
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        RgbImage small, big;
        ASSERT_TRUE(codecs::loadPicture(data + "/small/" + name, small).ok()) << name;
        ASSERT_TRUE(codecs::loadPicture(data + "/big/" + name, big).ok()) << name;
        EXPECT_EQ(small.width, 240);
        EXPECT_EQ(big.width, 480);
    }
    EXPECT_FALSE(fs::exists(data + "/small/" + std::to_string(kPictures) + ".jpg"));
    EXPECT_TRUE(fs::is_regular_file(root.file("site/PreviewVir3OZodudi.swf")));
    EXPECT_NE(test::readTextFile(root.file("site/turn.html")).find("PreviewVir3OZodudi.swf?target=turn"),
              std::string::npos);
}

TEST_F(FlashPublishTest, SingleFileIsCompiledAndAboutTheSizeOfItsPictures) {
    if (!compilerInstalled()) GTEST_SKIP() << "the ActionScript compiler is not installed (scripts/install-flash-toolchain.sh)";
    const std::string swf = root.file("site/show.swf");
    const std::string data = root.file("site/turn");
    const CliRun run = runCli(publishBoth(swf, data));
    ASSERT_EQ(run.status, kExitSuccess) << run.out << run.err;
    EXPECT_EQ(run.count("published"), 2u) << run.out;

    const std::string bytes = test::readTextFile(swf);
    ASSERT_GT(bytes.size(), 8u);
    const std::string signature = bytes.substr(0, 3);
    EXPECT_TRUE(signature == "CWS" || signature == "FWS") << signature;
    // The single file embeds the same big pictures the data folder holds, each once; the
    // compiler's second copy of every picture would double the file.
    const int64_t pictures = folderBytes(data + "/big");
    const auto size = static_cast<int64_t>(bytes.size());
    EXPECT_GT(size, pictures * 9 / 10) << "pictures: " << pictures;
    EXPECT_LT(size, pictures * 5 / 4) << "pictures: " << pictures;
}

TEST_F(FlashPublishTest, FailedCompileFailsThePublishWithTheCompilerLineAndKeepsTheEarlierFile) {
    const ToolsFolderOverride noTools(root.file("no-tools"));
    const std::string swf = root.file("site/show.swf");
    test::writeTextFile(swf, "an earlier save");
    const CliRun run = runCli({"import", "--folder", noisyFolder(), "--publish", "flash:" + swf, "--overwrite"});
    EXPECT_EQ(run.status, kExitFailure) << run.out;
    EXPECT_NE(run.err.find("install-flash-toolchain"), std::string::npos) << run.err;
    // A failed replacement leaves the earlier output as it was.
    EXPECT_EQ(test::readTextFile(swf), "an earlier save");
}

}  // namespace
}  // namespace rotalux::cli
