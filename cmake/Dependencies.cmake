# External libraries, all from Debian's packages (see scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
pkg_check_modules(QVDEP REQUIRED IMPORTED_TARGET
  sdl2 expat zlib minizip libpng libjpeg vorbisfile freetype2 fontconfig)
# The video libraries are loaded when the first clip plays (see
# platform/video): only their headers are used at build time.
pkg_check_modules(QVVIDEO REQUIRED libavformat libavcodec libavutil libswscale)

add_library(qv_external INTERFACE)
target_link_libraries(qv_external INTERFACE PkgConfig::QVDEP OpenGL::GL ${CMAKE_DL_LIBS})
target_include_directories(qv_external SYSTEM INTERFACE ${QVVIDEO_INCLUDE_DIRS})
add_library(qv::external ALIAS qv_external)

# The engine's XML reader and pack reader use expat and minizip (with zlib)
# themselves; only they may include those headers outside platform/.
pkg_check_modules(QVXMLPACK REQUIRED IMPORTED_TARGET expat minizip zlib)
