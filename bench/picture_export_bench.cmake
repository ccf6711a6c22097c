# The picture export against the image library's read-zoom-write, on the photographs that
# scripts/fetch-bench-photos.sh makes.
pkg_check_modules(BenchMagickPP REQUIRED IMPORTED_TARGET Magick++)
target_link_libraries(${bench_name} PRIVATE rotalux_storage PkgConfig::BenchMagickPP)
target_compile_definitions(${bench_name} PRIVATE
  ROTALUX_BENCH_PHOTOS_DIR="${CMAKE_SOURCE_DIR}/build/bench-photos")
