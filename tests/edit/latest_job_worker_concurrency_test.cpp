// The worker that writes the full-size temporary pictures: a newer job for the same key
// replaces one that has not started, wait() sees every job done, failures are reported once.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "edit/latest_job_worker.h"

namespace Vortiq {
namespace {

TEST(LatestJobWorker, KeepsOnlyTheLatestJobPerKeyAndWaitsForIt) {
    LatestJobWorker worker;
    std::atomic<int> ran{0};
    std::atomic<int> last{-1};
    std::atomic<bool> release{false};
    int keyA = 0, keyB = 0;
    // The first job holds the worker while newer values pile up behind it.
    worker.post(&keyB, [&](std::string*) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
    for (int value = 0; value < 200; ++value)
        worker.post(&keyA, [&, value](std::string*) {
            ++ran;
            last = value;
            return true;
        });
    release = true;
    std::string error;
    EXPECT_TRUE(worker.wait(&error));
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(last.load(), 199);
}

TEST(LatestJobWorker, FailuresAreReportedToTheNextWaitOnly) {
    LatestJobWorker worker;
    int keyA = 0, keyB = 0;
    worker.post(&keyA, [](std::string* error) {
        *error = "disk full";
        return false;
    });
    worker.post(&keyB, [](std::string*) { return true; });
    std::string error;
    EXPECT_FALSE(worker.wait(&error));
    EXPECT_EQ(error, "disk full");
    EXPECT_TRUE(worker.wait(&error));
}

TEST(LatestJobWorker, EndsWithJobsStillQueued) {
    std::atomic<int> ran{0};
    {
        LatestJobWorker worker;
        int keys[50];
        for (int& key : keys)
            worker.post(&key, [&](std::string*) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++ran;
                return true;
            });
    }
    EXPECT_LE(ran.load(), 50);
}

}  // namespace
}  // namespace Vortiq
