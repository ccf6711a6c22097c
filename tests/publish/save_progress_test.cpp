// The progress estimate, the outcome of a poll and the time per frame learnt after a save.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "publish/save_progress.h"
#include "storage/test_animation.h"

namespace {

using namespace Vortiq;
using rotalux::test::StorageFixture;
namespace fs = std::filesystem;

// 30 flash frames at 1000 ms each gives 30000 ms. Position is the percentage rounded down: 15000
// gives 50, 28499 gives 94 and 299 gives 0. Position is capped at 95, so 29000 and 400000 both
// give 95.
TEST(SaveProgress, EstimatesFromTheAverageTimePerFrame) {
    StorageFixture fixture;
    SaveProgress progress(fixture.settings, SaveType::flash, 30, fixture.root.path());
    EXPECT_EQ(progress.estimatedTotal(), 30000);
    struct Case { int64_t elapsed; int32_t position; };
    for (Case c : {Case{0, 0}, {299, 0}, {15000, 50}, {28499, 94}, {29000, 95}, {400000, 95}})
        EXPECT_EQ(progress.position(c.elapsed), c.position) << c.elapsed;

    fixture.settings.setInt("GIF", "AverageSaveTime", 200);
    // 10 gif frames at the stored 200 ms per frame give 2000 ms, and zero frames give position 0
    // with no division.
    EXPECT_EQ(SaveProgress(fixture.settings, SaveType::gif, 10, "").estimatedTotal(), 2000);
    EXPECT_EQ(SaveProgress(fixture.settings, SaveType::gif, 0, "").position(5000), 0);
}

// recordSuccess stores elapsed / frames: 12000 / 30 is 400, and 1000 / 7 is 142.86, truncated to
// 142. With zero frames the stored value is left alone.
TEST(SaveProgress, RecordsTheTimePerFrameOfASuccessfulSave) {
    StorageFixture fixture;
    SaveProgress(fixture.settings, SaveType::pictures, 30, "").recordSuccess(12000);
    EXPECT_EQ(fixture.settings.getInt("Pictures", "AverageSaveTime", -1), 400);
    SaveProgress(fixture.settings, SaveType::pictures, 7, "").recordSuccess(1000);
    EXPECT_EQ(fixture.settings.getInt("Pictures", "AverageSaveTime", -1), 142);
    SaveProgress(fixture.settings, SaveType::pictures, 0, "").recordSuccess(5000);  // no frames: kept
    EXPECT_EQ(fixture.settings.getInt("Pictures", "AverageSaveTime", -1), 142);
}

// A finished job is not enough: the poll also waits for the output file. Once it succeeds, the
// poll records the time per frame and deletes the working copy in the compile folder.
TEST(SaveProgress, PollSucceedsOnceTheJobFinishedAndTheOutputExists) {
    StorageFixture fixture;
    const std::string output = fixture.root.file("out.swf");
    const std::string workingCopy = rotalux::joinPath(fixture.settings.flashCompileFolder(), "Vir3OZodudi");
    rotalux::test::writeTextFile(rotalux::joinPath(workingCopy, "Main.as"), "source");
    SaveProgress progress(fixture.settings, SaveType::flash, 10, output);
    SaveJob job;
    ASSERT_TRUE(job.start([] { return true; }));
    job.wait();

    // 3000 of the 10 × 1000 ms estimate is 30.
    SaveTick tick = progress.poll(3000, job);  // the compiler has not written the file yet
    EXPECT_EQ(tick.state, SaveState::running);
    EXPECT_EQ(tick.position, 30);

    rotalux::test::writeTextFile(output, "swf");
    tick = progress.poll(6000, job);
    EXPECT_EQ(tick.state, SaveState::succeeded);
    // 600 comes from the 6000 ms of the succeeding poll divided by 10 frames.
    EXPECT_EQ(fixture.settings.getInt("Flash", "AverageSaveTime", -1), 600);
    EXPECT_FALSE(fs::exists(workingCopy));
}

// The job returns true, yet the error lines turn the poll into a failure and set the job's result
// to failure. errorText ends each line with CR LF: "second\n" becomes "second\r\n".
TEST(SaveProgress, CompilerErrorLinesFailTheSaveEvenAfterTheThreadSucceeded) {
    StorageFixture fixture;
    const int averageBefore = fixture.settings.getInt("Flash", "AverageSaveTime", -1);
    SaveProgress progress(fixture.settings, SaveType::flash, 10, fixture.root.file("out.swf"));
    rotalux::test::writeTextFile(fixture.settings.compileErrorFile(), "stale error of an earlier save\n");
    // prepare removes the error file of an earlier save so that it cannot fail this one.
    progress.prepare();
    EXPECT_FALSE(fs::exists(fixture.settings.compileErrorFile()));

    SaveJob job;
    ASSERT_TRUE(job.start([] { return true; }));
    job.wait();
    rotalux::test::writeTextFile(fixture.settings.compileErrorFile(), "Main.as(3): col: 1 Error: x\r\nsecond\n");
    EXPECT_EQ(progress.poll(1000, job).state, SaveState::failed);
    EXPECT_EQ(job.resultCode(), kSaveResultFailure);
    EXPECT_EQ(progress.errorText(), "Main.as(3): col: 1 Error: x\r\nsecond\r\n");
    // A failed save leaves the time per frame unchanged.
    EXPECT_EQ(fixture.settings.getInt("Flash", "AverageSaveTime", -1), averageBefore);
}

// The output folder exists here, so only the job's false result makes the poll fail.
TEST(SaveProgress, FailedJobEndsThePoll) {
    StorageFixture fixture;
    SaveProgress progress(fixture.settings, SaveType::pictures, 3, fixture.root.path());
    SaveJob job;
    ASSERT_TRUE(job.start([] { return false; }));
    job.wait();
    EXPECT_EQ(progress.poll(100, job).state, SaveState::failed);
}

TEST(SaveFrameCount, CountsKeyFramesButNotUnselectedRootFramesOrSnapshots) {
    rotalux::test::BranchedAnimation fixture;  // 3 root (1 selected), 2 branch, 1 snapshot
    // One selected root frame plus two branch frames gives 3; the snapshot is not counted.
    EXPECT_EQ(saveFrameCount(fixture.animation), 3);
}

}  // namespace
