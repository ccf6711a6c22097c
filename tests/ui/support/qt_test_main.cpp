// main() of the widget tests: a QApplication around the GoogleTest run. Listing the tests
// (which the build does without a display) needs no application.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSkipped = 77;  // SKIP_RETURN_CODE in tests/ui/CMakeLists.txt

bool listingOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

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
    // The GL tests rely on the X server's GLX (Mesa llvmpipe under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
