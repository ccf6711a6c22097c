// The save thread and the state it shares with the progress view.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/manual_reset_event.h"
#include "publish/save_job.h"

namespace {

using Vortiq::SaveJob;

TEST(SaveJob, ReportsTheExportsOutcome) {
    struct Case { const char* description; SaveJob::Export work; int expected; };
    const std::vector<Case> cases = {
        {"success", [] { return true; }, Vortiq::kSaveResultSuccess},
        {"failure", [] { return false; }, Vortiq::kSaveResultFailure},
        {"exception", []() -> bool { throw std::runtime_error("image library"); }, Vortiq::kSaveResultFailure},
        {"no export", nullptr, Vortiq::kSaveResultFailure},
    };
    for (const Case& c : cases) {
        SaveJob job;
        ASSERT_TRUE(job.start(c.work));
        job.wait();
        EXPECT_TRUE(job.finished()) << c.description;
        EXPECT_EQ(job.resultCode(), c.expected) << c.description;
    }
}

TEST(SaveJob, IsUnfinishedWhileTheExportRunsAndRefusesASecondStart) {
    rotalux::ManualResetEvent release;
    SaveJob job;
    ASSERT_TRUE(job.start([&] {
        release.wait();
        return true;
    }));
    EXPECT_FALSE(job.finished());
    EXPECT_EQ(job.resultCode(), Vortiq::kSaveResultSuccess);
    EXPECT_FALSE(job.start([] { return true; }));
    release.set();
    job.wait();
    EXPECT_TRUE(job.finished());

    // A finished job may run again; it starts from a clean state.
    job.fail();
    ASSERT_TRUE(job.start([] { return true; }));
    job.wait();
    EXPECT_EQ(job.resultCode(), Vortiq::kSaveResultSuccess);
}

TEST(SaveJob, FinishedFlagPublishesTheResultCode) {
    // Polling like the progress view: once finished is seen, the failure must be seen too.
    for (int round = 0; round < 50; ++round) {
        SaveJob job;
        ASSERT_TRUE(job.start([] { return false; }));
        while (!job.finished()) std::this_thread::yield();
        EXPECT_EQ(job.resultCode(), Vortiq::kSaveResultFailure);
    }
}

}  // namespace
