# The frame analysis benchmark runs the equivalent OpenCV pipeline beside our kernels.
find_package(OpenCV REQUIRED core imgproc)
target_link_libraries(${bench_name} PRIVATE ${OpenCV_LIBS})
