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
