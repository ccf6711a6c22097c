# Test suites that depend on tools outside the C++ build (each decides whether it can run).
add_subdirectory(browser)
