# Test suites that depend on tools outside the C++ build (each decides whether it can run).
add_subdirectory(browser)

# Project storage and publishing logic.
rotalux_tests(storage rotalux_storage)
rotalux_tests(publish rotalux_publish)

# The shared Qt pieces and the desktop application's widgets (under a virtual X display).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(ui)
  add_subdirectory(app)
endif()

# The command-line recorder.
rotalux_tests(cli rotalux_cli_lib)

# Publishes an HTML5 page with the real builder from generated pictures (the browser tests run it).
add_executable(make_html5_fixture ${CMAKE_CURRENT_SOURCE_DIR}/publish/make_html5_fixture.cpp)
target_compile_options(make_html5_fixture PRIVATE ${ROTALUX_WARNINGS})
target_include_directories(make_html5_fixture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(make_html5_fixture PRIVATE rotalux_publish rotalux_testsupport)

# Publishes a small branched animation as both Flash forms with the real builders (the browser tests run it).
add_executable(make_flash_fixture ${CMAKE_CURRENT_SOURCE_DIR}/publish/make_flash_fixture.cpp)
target_compile_options(make_flash_fixture PRIVATE ${ROTALUX_WARNINGS})
target_include_directories(make_flash_fixture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(make_flash_fixture PRIVATE rotalux_publish rotalux_testsupport)

# Webcam capture layer and source, against simulated V4L2 devices.
rotalux_tests(devices rotalux_devices)

# The frame source dialogs (under a virtual X display).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(devices_ui)
endif()

# The publishing dialogs (under a virtual X display).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(publish_ui)
endif()

# Picture editing logic.
rotalux_tests(edit rotalux_edit)

# The editing dialogs (under a virtual X display).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(edit_ui)
endif()

# Tests that drive the simulated camera through libgphoto2 load its driver from the build tree.
foreach(target devices_camera_source_test cli_camera_recording_test devices_ui_tethered_camera_dlg_test app_vortiq_dlg_camera_test
               app_save_camera_test)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE ROTALUX_CAMLIBS_DIR="${CMAKE_BINARY_DIR}/camlibs")
    add_dependencies(${target} rotalux_simulated_camera)
    target_link_libraries(${target} PRIVATE rotalux_devices)
  endif()
endforeach()
