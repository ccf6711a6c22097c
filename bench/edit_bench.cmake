# The picture editing hot paths against the plain use of the image library and OpenCV.
target_link_libraries(${bench_name} PRIVATE rotalux_edit)
