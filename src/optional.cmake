# Libraries of the later subsystems.

# Project storage: working folders, output pictures, the animation data file, loaders.
# Debian's tinyxml.h defines TIXML_USE_STL itself; defining it here too keeps every
# translation unit agreeing with the library even with another build of the header.
pkg_check_modules(TinyXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(MagickPP REQUIRED IMPORTED_TARGET Magick++)
rotalux_library(rotalux_storage storage DEPS rotalux_capture rotalux_codecs PkgConfig::TinyXML PkgConfig::MagickPP)
target_compile_definitions(rotalux_storage PUBLIC TIXML_USE_STL)

# Publishing: root-frame selection, the save job and its progress estimate.
rotalux_library(rotalux_publish publish DEPS rotalux_storage)
# The logo download and the logo text: libcurl (its headers; the library is loaded on the
# first download, see publish/logo_download.cpp) and fontconfig.
pkg_check_modules(Curl REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(Fontconfig REQUIRED IMPORTED_TARGET fontconfig)
target_include_directories(rotalux_publish SYSTEM PRIVATE ${Curl_INCLUDE_DIRS})
target_link_libraries(rotalux_publish PUBLIC PkgConfig::Fontconfig PkgConfig::MagickPP ${CMAKE_DL_LIBS})

# The Qt pieces shared by the window and its dialogs, then the desktop application (Qt).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(ui)
  add_subdirectory(app)
endif()

# The command-line recorder (library rotalux_cli_lib and executable rotalux-cli).
add_subdirectory(cli)

# Webcams and capture cards over V4L2 (libv4l2 for device access, libv4lconvert for pixel
# formats). No Qt here: the settings dialogs build on the control API.
pkg_check_modules(V4l2 REQUIRED IMPORTED_TARGET libv4l2 libv4lconvert)
rotalux_library(rotalux_devices devices DEPS rotalux_capture PkgConfig::V4l2)
# Tethered cameras over libgphoto2, and the simulated camera driver that libgphoto2 loads.
pkg_check_modules(Gphoto2 REQUIRED IMPORTED_TARGET libgphoto2)
target_link_libraries(rotalux_devices PUBLIC PkgConfig::Gphoto2)
add_subdirectory(simcamera)

# The dialogs that choose and prepare the frame source (Qt; over rotalux_devices).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(devices/ui)
endif()

# The publishing dialogs (Qt; over rotalux_publish).
if(ROTALUX_BUILD_GUI)
  add_subdirectory(publish/ui)
endif()

# The .swf player of the Flash outputs: serves a .swf or a page and the browser player of
# .swf files on 127.0.0.1 and opens it in the default browser. The publishing code finds it
# beside the running program, else at its place in this build tree.
add_executable(rotalux-swfplayer ${CMAKE_CURRENT_SOURCE_DIR}/swfplayer/main.cpp)
target_compile_options(rotalux-swfplayer PRIVATE ${ROTALUX_WARNINGS})
target_link_libraries(rotalux-swfplayer PRIVATE rotalux_publish)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/publish/flash_player_launch.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  ROTALUX_SWFPLAYER_BUILD_PATH="$<TARGET_FILE:rotalux-swfplayer>" ROTALUX_SOURCE_TREE_DIR="${CMAKE_SOURCE_DIR}")

# Picture editing logic (adjustment, crop, rotate/flip, background eraser, start position);
# its dialogs are in edit/ui.
find_package(OpenCV REQUIRED core imgproc)
rotalux_library(rotalux_edit edit DEPS rotalux_storage PkgConfig::MagickPP ${OpenCV_LIBS})
if(ROTALUX_BUILD_GUI)
  add_subdirectory(edit/ui)
endif()
