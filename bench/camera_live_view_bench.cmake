# The camera benchmark drives the simulated camera through libgphoto2, and compares the
# live-view decode with OpenCV's.
find_package(OpenCV REQUIRED core imgcodecs)
target_link_libraries(${bench_name} PRIVATE rotalux_devices ${OpenCV_LIBS})
target_compile_definitions(${bench_name} PRIVATE ROTALUX_CAMLIBS_DIR="${CMAKE_BINARY_DIR}/camlibs")
add_dependencies(${bench_name} rotalux_simulated_camera)
