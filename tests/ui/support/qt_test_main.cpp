// main() of the widget tests: a QApplication around the GoogleTest run. Listing the tests
// (which the build does without a display) needs no application.

#include <gtest/gtest.h>

#include <QApplication>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kSkipped = 77;  // SKIP_RETURN_CODE in tests/ui/CMakeLists.txt

bool listingOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

// A virtual X server resets when its last client leaves and refuses connections meanwhile, so
// a test program starting just as the previous one ends can find the display closed; Qt then
// aborts the whole program. Connect first, waiting out a reset (at most 10 s), and hold that
// connection while Qt makes its own so the server cannot reset in between.
struct DisplayHold {
    xcb_connection_t* connection = nullptr;
    DisplayHold() {
        using namespace std::chrono_literals;
        for (int attempt = 0; attempt < 50; ++attempt) {
            connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(connection) == 0) return;
            xcb_disconnect(connection);
            connection = nullptr;
            std::this_thread::sleep_for(200ms);
        }
    }
    ~DisplayHold() {
        if (connection != nullptr) xcb_disconnect(connection);
    }
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;
};

}  // namespace

// Sanitizer builds: D-Bus (below Qt) keeps its connection buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    // Before InitGoogleTest, which takes its flags out of argv.
    const bool listing = listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "No X display: widget tests skipped (run them under xvfb-run).\n");
        return kSkipped;
    }
    const DisplayHold hold;
    if (hold.connection == nullptr) {
        std::fprintf(stderr, "The X display %s takes no connection.\n", display);
        return EXIT_FAILURE;
    }
    // The GL tests rely on the X server's GLX (Mesa llvmpipe under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
