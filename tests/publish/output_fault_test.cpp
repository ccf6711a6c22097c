// Outputs whole or untouched: a publish that fails, is killed at any point, runs out of disk
// or meets another run writing the same output leaves the target holding the old output or
// the new one, nothing in between, and the next run clears what an interrupted one left.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codecs/picture_codecs.h"
#include "core/paths.h"
#include "publish/publisher.h"
#include "publish/staged_output.h"
#include "storage/test_animation.h"
#include "support/held_http_server.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;

// Every file under a folder (relative path -> bytes), the outputs' parts only when given.
using Tree = std::map<std::string, std::string>;

Tree treeOf(const std::string& folder) {
    Tree tree;
    std::error_code code;
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        tree[fs::relative(it->path(), folder).string()] = bytes.str();
    }
    return tree;
}

std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code code;
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        if (name.find(".rotalux-") != std::string::npos || name.ends_with(".tmp")) found.push_back(it->path().string());
    }
    return found;
}

class Observer : public PublishObserver {
public:
    void onPublishStarted(const PublishReport&) override {}
    void onPublishProgress(SaveType, int32_t) override {}
    void onSizeLimitPass(int32_t) override {}
    void onPublished(const PublishReport& report) override { published = report; }
    void onPublishFailed(const PublishError& error) override { failure = error; }
    void onWaitingForFolder(const std::string&) override { waited = true; }
    std::optional<PublishError> failure;
    std::optional<PublishReport> published;
    bool waited = false;
};

// A root sequence of `count` pictures of 160 x 120 whose colours depend on `shade`, written
// into the data root so that two animations publish different bytes.
struct PictureAnimation : rotalux::test::StorageFixture {
    explicit PictureAnimation(int count) { fill(animation, count, 0, "shots"); }

    void fill(Animation& target, int count, int shade, const std::string& name) {
        Sequence& root = target.createRootSequence();
        root.triggerType = Sequence::kClockwise;
        const std::string folder = this->root.file(name);
        fs::create_directories(folder);
        // Noise, so that the pictures are some tens of kilobytes as photographs are.
        uint32_t state = 12345u + static_cast<uint32_t>(shade);
        auto noise = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<uint8_t>(state >> 24);
        };
        for (int i = 0; i < count; ++i) {
            rotalux::RgbImage picture(160, 120);
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x)
                    picture.at(x, y) = {static_cast<uint8_t>(noise() + i * 40 + shade), noise(),
                                        static_cast<uint8_t>(x ^ y)};
            const std::string path = rotalux::joinPath(folder, std::to_string(i) + ".jpg");
            EXPECT_TRUE(rotalux::codecs::saveJpeg(picture, path, 95));
            auto keyFrame = target.makeKeyFrame(path, &root);
            keyFrame->selected = true;
            target.addKeyFrame(std::move(keyFrame));
        }
    }

    // Publishes with the dialog's proposal for the target; the error when it failed.
    std::optional<PublishError> publishTo(const PublishTarget& target, bool overwrite,
                                          StagedOutput::StepHook hook = {}) {
        return publishFrom(animation, target, overwrite, std::move(hook));
    }
    std::optional<PublishError> publishFrom(Animation& source, const PublishTarget& target, bool overwrite,
                                            StagedOutput::StepHook hook = {}) {
        PublishChoices choices;
        const int32_t candidates = static_cast<int32_t>(source.root()->outputKeyFrames().size());
        Publication publication(settings, source, target,
                                proposeSaveSettings(settings, target, choices, candidates, {160, 120}));
        publication.setCommitHook(std::move(hook));
        Observer observer;
        return publish(publication, overwrite, observer) ? std::nullopt : observer.failure;
    }

    void damagePicture(int i) {
        const std::string path = root.file("shots/" + std::to_string(i) + ".jpg");
        fs::resize_file(path, 200);
    }
};

struct OutputCase {
    const char* name;
    SaveType type;
    const char* target;  // under the data root's "out" folder
    bool singleSwf;
};

const OutputCase kOutputs[] = {
    {"pictures", SaveType::pictures, "set", false},
    {"html5", SaveType::html5, "page.html", true},
    {"gif", SaveType::gif, "turn.gif", true},
};

PublishTarget targetOf(const PictureAnimation& fixture, const OutputCase& c) {
    return {c.type, fixture.root.file(std::string("out/") + c.target), c.singleSwf};
}

// A save that fails halfway (a damaged picture) leaves the previous output exactly as it was,
// with --overwrite too, and leaves nothing of its own behind.
TEST(OutputFaults, FailedReplacementKeepsTheOldOutput) {
    for (const OutputCase& c : kOutputs) {
        SCOPED_TRACE(c.name);
        PictureAnimation fixture(6);
        const std::string out = fixture.root.file("out");
        ASSERT_EQ(fixture.publishTo(targetOf(fixture, c), false), std::nullopt);
        const Tree before = treeOf(out);
        ASSERT_FALSE(before.empty());
        fixture.damagePicture(3);
        const auto failed = fixture.publishTo(targetOf(fixture, c), true);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->problem, PublishProblem::saveFailed);
        EXPECT_EQ(treeOf(out), before);
        EXPECT_TRUE(leftovers(out).empty());
    }
}

// With fewer pictures the replaced set holds only the new ones; files of the user's beside
// the output stay.
TEST(OutputFaults, PictureSetIsReplacedWhole) {
    PictureAnimation fixture(6);
    const PublishTarget target{SaveType::pictures, fixture.root.file("out/set"), false};
    ASSERT_EQ(fixture.publishTo(target, false), std::nullopt);
    rotalux::test::writeTextFile(fixture.root.file("out/set/notes.txt"), "mine");
    fixture.animation.root()->keyFrames[4]->deleted = true;
    fixture.animation.root()->keyFrames[5]->deleted = true;
    const auto refused = fixture.publishTo(target, false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->problem, PublishProblem::outputExists);
    ASSERT_EQ(fixture.publishTo(target, true), std::nullopt);
    const Tree after = treeOf(target.path);
    EXPECT_EQ(after.size(), 4u + 1u + 1u);  // four pictures, the data file, the notes
    EXPECT_FALSE(after.count("pictures/4.jpg"));
    EXPECT_EQ(after.at("notes.txt"), "mine");
}

// Any file or folder an output consists of counts as an existing output; a folder where a
// file is meant, a file where a folder is, and the root are refused before anything is written.
TEST(OutputFaults, RelatedPartsAndWrongKindsOfTargetAreRefused) {
    struct Case {
        const char* name;
        PublishTarget target;
        const char* present;  // created before the publish ("x/" a folder)
        PublishProblem problem;
    };
    PictureAnimation fixture(3);
    const std::string out = fixture.root.file("out");
    const Case cases[] = {
        {"html5 common", {SaveType::html5, out + "/a/p.html", true}, "a/common/", PublishProblem::outputExists},
        {"html5 files", {SaveType::html5, out + "/b/p.html", true}, "b/p_files/", PublishProblem::outputExists},
        {"flash origin", {SaveType::flash, out + "/c/site", false}, "c/site_origin/", PublishProblem::outputExists},
        {"flash page", {SaveType::flash, out + "/d/site", false}, "d/site.html", PublishProblem::outputExists},
        {"swf music", {SaveType::flash, out + "/e/show.swf", true}, "e/show_music.mp3", PublishProblem::outputExists},
        {"gif over folder", {SaveType::gif, out + "/f/x.gif", true}, "f/x.gif/", PublishProblem::badTarget},
        {"page over folder", {SaveType::html5, out + "/g/x.html", true}, "g/x.html/", PublishProblem::badTarget},
        {"set over file", {SaveType::pictures, out + "/h/set", false}, "h/set", PublishProblem::badTarget},
        {"files over file", {SaveType::html5, out + "/i/p.html", true}, "i/p_files", PublishProblem::badTarget},
        {"root", {SaveType::pictures, "/", false}, nullptr, PublishProblem::badTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present) {
            const std::string path = rotalux::joinPath(out, c.present);
            if (path.back() == '/')
                fs::create_directories(path);
            else
                rotalux::test::writeTextFile(path, "old");
        }
        const Tree before = treeOf(out);
        const auto refused = fixture.publishTo(c.target, false);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->problem, c.problem) << refused->message;
        EXPECT_EQ(treeOf(out), before);
        EXPECT_TRUE(leftovers(out).empty());
    }
}

// A publish killed at each step of putting the output in place, and once while building:
// the target holds the old output or the new one, and the next run clears what was left.
TEST(OutputFaults, KilledPublishLeavesTheOldOrTheNewOutput) {
    PictureAnimation fixture(5);
    const PublishTarget target{SaveType::pictures, fixture.root.file("out/set"), false};
    ASSERT_EQ(fixture.publishTo(target, false), std::nullopt);
    // The new output: one picture fewer.
    fixture.animation.root()->keyFrames[4]->deleted = true;
    rotalux::test::writeTextFile(fixture.root.file("out/set/notes/mine.txt"), "the user's");
    const Tree oldTree = treeOf(target.path);
    const std::vector<std::string> killPoints = {"", "part set", "exchange set", "done"};
    Tree newTree;
    for (const std::string& point : killPoints) {
        SCOPED_TRACE(point.empty() ? "while building" : point);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            fixture.publishTo(target, true, [&](std::string_view step) {
                if (step == point) ::raise(SIGKILL);
            });
            ::_exit(0);
        }
        if (point.empty()) {
            // Killed as soon as its staging folder appears, while pictures are written.
            for (int i = 0; i < 2000 && leftovers(fixture.root.file("out")).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const Tree now = treeOf(target.path);
        if (point == "done") newTree = now;
        EXPECT_TRUE(now == oldTree || (now.size() == oldTree.size() - 1 && !now.count("pictures/4.jpg")))
            << now.size() << " files";
        // Old or new, but never a set with the data file of the other one.
        EXPECT_EQ(now.count("pictures/4.jpg") == 1, now.at("animationData.xml") == oldTree.at("animationData.xml"));
        EXPECT_EQ(now.at("notes/mine.txt"), "the user's");
    }
    // The next run clears the leftovers of the killed ones.
    ASSERT_EQ(fixture.publishTo(target, true), std::nullopt);
    EXPECT_TRUE(leftovers(fixture.root.file("out")).empty());
    EXPECT_EQ(treeOf(target.path), newTree);
}

// Only what runs that have ended left is removed; a living run's staging and the user's own
// hidden files stay, and names that only look like leftovers are left alone.
TEST(OutputFaults, LeftoversOfEndedRunsAreRemovedOthersKept) {
    rotalux::test::TempDataRoot root;
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended), alive = std::to_string(::getpid());
    struct Entry {
        std::string name;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {".set.rotalux-partial-" + dead + "-0/", true},
        {".set.rotalux-old-" + dead + "-3/", true},
        {".0.jpg." + dead + ".1f2e3d.0.tmp", true},
        {".set.rotalux-partial-" + alive + "-1/", false},
        {".set.rotalux-partial-99999999999999999999-1/", false},
        {".notes." + alive + ".tmp", false},
        {".hidden", false},
        {"set.rotalux-partial-" + dead + "-0", false},
    };
    const std::string folder = root.file("out");
    for (const Entry& e : entries) {
        if (e.name.back() == '/')
            fs::create_directories(rotalux::joinPath(folder, e.name + "inside"));
        else
            rotalux::test::writeTextFile(rotalux::joinPath(folder, e.name), "x");
    }
    removeAbandonedStaging(folder);
    for (const Entry& e : entries) {
        std::string name = e.name;
        if (name.back() == '/') name.pop_back();
        EXPECT_EQ(fs::exists(rotalux::joinPath(folder, name)), !e.removed) << name;
    }
}

// Two runs writing one output at once: the second waits for the first and then finds its
// output, so exactly one succeeds and the output is wholly that run's.
TEST(OutputFaults, TwoRunsWritingOneOutputTakeTurns) {
    PictureAnimation fixture(6);
    Animation other{KeyFrameFolders::from(fixture.settings)};
    fixture.fill(other, 6, 90, "other");
    Animation* sources[2] = {&fixture.animation, &other};
    const std::string folder = fixture.root.file("out/set");
    std::optional<PublishError> results[2];
    {
        std::jthread a([&] { results[0] = fixture.publishFrom(*sources[0], {SaveType::pictures, folder, false}, false); });
        std::jthread b([&] { results[1] = fixture.publishFrom(*sources[1], {SaveType::pictures, folder, false}, false); });
    }
    ASSERT_NE(results[0].has_value(), results[1].has_value());
    const std::optional<PublishError>& refused = results[0] ? results[0] : results[1];
    EXPECT_EQ(refused->problem, PublishProblem::outputExists);
    const Tree published = treeOf(folder);
    const std::string alone = fixture.root.file("alone");
    ASSERT_EQ(fixture.publishFrom(*sources[results[0] ? 1 : 0], {SaveType::pictures, alone, false}, false), std::nullopt);
    EXPECT_EQ(published, treeOf(alone));
}

// A full disk while writing (each file limited to 16 KB in a child process): every
// output type fails and leaves the old output as it was.
TEST(OutputFaults, FullDiskKeepsTheOldOutput) {
    for (const OutputCase& c : kOutputs) {
        SCOPED_TRACE(c.name);
        PictureAnimation fixture(6);
        const std::string out = fixture.root.file("out");
        ASSERT_EQ(fixture.publishTo(targetOf(fixture, c), false), std::nullopt);
        const Tree before = treeOf(out);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16384, 16384};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto failed = fixture.publishTo(targetOf(fixture, c), true);
            ::_exit(failed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the publish did not fail";
        EXPECT_EQ(treeOf(out), before);
        EXPECT_TRUE(leftovers(out).empty());
    }
}

// A logo server that takes the connection and never answers holds the save only for the
// download's time limit; the GIF is then published without the logo and the report says so.
TEST(OutputFaults, SilentLogoServerEndsInAWarningNotInALostSave) {
    PictureAnimation fixture(3);
    rotalux::test::HeldHttpServer silent;  // never released
    ASSERT_NE(silent.port(), 0);
    const std::string address = silent.url("/logo.png");
    ASSERT_TRUE(fixture.settings.setString("Logo", "Address", address));
    const PublishTarget target = targetOf(fixture, kOutputs[2]);
    Publication publication(fixture.settings, fixture.animation, target,
                            proposeSaveSettings(fixture.settings, target, {}, 3, {160, 120}));
    DownloadOptions download;
    download.connectTimeoutMs = 200;
    download.totalTimeoutMs = 300;
    publication.setLogoDownload(download);
    Observer observer;
    ASSERT_TRUE(publish(publication, false, observer)) << observer.failure->message;
    EXPECT_TRUE(fs::is_regular_file(target.path));
    ASSERT_TRUE(observer.published);
    ASSERT_EQ(observer.published->warnings.size(), 1u);
    EXPECT_NE(observer.published->warnings[0].find(address), std::string::npos) << observer.published->warnings[0];
    EXPECT_NE(observer.published->warnings[0].find("下载超时"), std::string::npos) << observer.published->warnings[0];
}

}  // namespace
