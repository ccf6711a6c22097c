# The GIF output against the image library's plain animated-GIF write, on photographs
# (scripts/fetch-bench-photos.sh) and on demo turntable frames.
pkg_check_modules(BenchGifMagickPP REQUIRED IMPORTED_TARGET Magick++)
target_link_libraries(${bench_name} PRIVATE rotalux_publish PkgConfig::BenchGifMagickPP)
target_compile_definitions(${bench_name} PRIVATE
  ROTALUX_BENCH_PHOTOS_DIR="${CMAKE_SOURCE_DIR}/build/bench-photos")
