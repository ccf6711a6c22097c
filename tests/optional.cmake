# Test suites that depend on tools outside the C++ build (each decides whether it can run).
add_subdirectory(browser)

# Project storage and publishing logic.
rotalux_tests(storage rotalux_storage)
rotalux_tests(publish rotalux_publish)

# The desktop application's widgets (under a virtual X display).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(app)
endif()

# The command-line recorder.
rotalux_tests(cli rotalux_cli_lib)
