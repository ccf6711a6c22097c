// main() of the widget tests: a QApplication around the GoogleTest run. Listing the tests
// (which the build does without a display) needs no application.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSkipped = 77;  // SKIP_RETURN_CODE in tests/app/CMakeLists.txt

bool listingOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

}  // namespace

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
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
