// Threads writing and reading settings at once (labelled `concurrency` for the
// ThreadSanitizer run).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/ini_file.h"
#include "core/settings.h"
#include "support/temp_data_root.h"

namespace rotalux {
namespace {

// Three threads share one IniFile, each writing to its own section and to the shared section,
// while a fourth thread keeps reading the raw file. The reader must never see a partial file, and
// each writer's last values must survive.
TEST(IniConcurrency, ThreeWritersNeverLoseOrTearALine) {
    test::TempDataRoot root;
    IniFile ini(root.file("config.ini"));
    ASSERT_TRUE(test::writeTextFile(ini.path(), "; kept\n[Shared]\nSeed=1\n"));
    constexpr int kWriters = 3;
    constexpr int kRounds = 60;

    // done tells the reader to stop, and tornReads counts the files that failed the completeness
    // check.
    std::atomic<bool> done{false};
    std::atomic<int> tornReads{0};
    std::thread reader([&] {
        while (!done.load()) {
            // Every file a reader can see is a complete one: the comment and the seed key stay.
            std::optional<std::string> text = readSmallFile(ini.path());
            // No write touches Seed or the leading comment, so a failed read, a missing Seed or a
            // lost comment all count as a torn file.
            if (!text || ini::findValue(*text, "Shared", "Seed") != "1" || text->rfind("; kept\n", 0) != 0)
                tornReads.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failedWrites{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const std::string section = "Writer" + std::to_string(w);
            for (int round = 0; round < kRounds; ++round) {
                if (!ini.write(section, "Key" + std::to_string(round % 7), std::to_string(round))) failedWrites++;
                if (!ini.write("Shared", "Last" + std::to_string(w), std::to_string(round))) failedWrites++;
            }
        });
    }
    // Writers are joined before done is set, so the reader keeps checking for the whole time
    // writes happen.
    for (std::thread& t : writers) t.join();
    done = true;
    reader.join();

    EXPECT_EQ(failedWrites.load(), 0);
    EXPECT_EQ(tornReads.load(), 0);
    for (int w = 0; w < kWriters; ++w) {
        const std::string section = "Writer" + std::to_string(w);
        for (int k = 0; k < 7; ++k) {
            // Key k is written in rounds k, k+7 and so on. For k=3: (60-1-3)/7 = 8, so the last
            // round is 3+56 = 59. For k=4: 55/7 = 7, giving 4+49 = 53.
            int lastRoundOfKey = k + ((kRounds - 1 - k) / 7) * 7;
            EXPECT_EQ(ini.readInt(section, "Key" + std::to_string(k), -1), lastRoundOfKey) << section << " key " << k;
        }
        EXPECT_EQ(ini.readInt("Shared", "Last" + std::to_string(w), -1), kRounds - 1);
    }
}

// Four threads call Settings::instance at once. All must get the same address, and its data root
// must be the temporary root's path.
TEST(SettingsConcurrency, FirstUseFromManyThreadsBuildsOneInstance) {
    test::TempDataRoot root;
    constexpr int kThreads = 4;
    std::vector<Settings*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&seen, i] { seen[i] = &Settings::instance(); });
    for (std::thread& t : threads) t.join();
    for (Settings* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0]->dataRoot(), root.path());
}

}  // namespace
}  // namespace rotalux
