// A logo download on its worker thread: the result arrives from the worker, and ending the
// fetch while the server holds its answer returns promptly without a late result or a
// leftover file.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "publish/logo_fetch.h"
#include "support/held_http_server.h"
#include "support/temp_data_root.h"

namespace {

using namespace Vortiq;
namespace fs = std::filesystem;

TEST(LogoFetchTest, ResultComesFromTheWorker) {
    rotalux::test::TempDataRoot root;
    rotalux::test::HeldHttpServer server;
    ASSERT_NE(server.port(), 0);
    const std::string target = root.file("logo.png");
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    DownloadResult result;
    // The callback runs on the worker thread and sets done under the mutex. Because the main
    // thread waits with a predicate, a notification sent before the wait begins is not lost.
    LogoFetch fetch(server.url("/logo.png"), target, {}, [&](const DownloadResult& r) {
        std::lock_guard lock(mutex);
        result = r;
        done = true;
        arrived.notify_all();
    });
    // The held server sends its answer only now, after the fetch has started.
    server.release("picture bytes");
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
    EXPECT_TRUE(result.ok()) << result.message;
    // 13 is the length of "picture bytes".
    EXPECT_EQ(fs::file_size(target), 13u);
}

TEST(LogoFetchTest, EndingAHeldDownloadLeavesNothingBehind) {
    rotalux::test::TempDataRoot root;
    rotalux::test::HeldHttpServer server;
    ASSERT_NE(server.port(), 0);
    const std::string target = root.file("logo.png");
    std::atomic<int> results{0};
    {
        // Counts callbacks, so that any result delivered after the fetch ends would show up.
        LogoFetch fetch(server.url("/logo.png"), target, {}, [&](const DownloadResult&) { ++results; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The server is still holding its answer, so the fetch cannot have finished.
        EXPECT_FALSE(fetch.finished());
    }  // cancels and joins (the default time-outs are 10 and 30 s)
    EXPECT_EQ(results, 0);
    // Neither the target nor any temporary whose name starts with "logo.png" may remain.
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("logo.png", 0), std::string::npos) << entry.path();
}

TEST(LogoFetchTest, FailureTextNamesTheAddressAndWhy) {
    const std::string address = "http://127.0.0.1:9/logo.png";
    const std::string timedOut = logoDownloadFailureText(address, {DownloadError::timedOut, 0, "x"});
    EXPECT_NE(timedOut.find(address), std::string::npos);
    EXPECT_NE(timedOut.find("下载超时"), std::string::npos);
    // The text must be a single line.
    EXPECT_EQ(timedOut.find("\r\n"), std::string::npos);
    EXPECT_NE(logoDownloadFailureText(address, {DownloadError::badStatus, 404, "HTTP status 404"}).find("HTTP 404"),
              std::string::npos);
}

}  // namespace
