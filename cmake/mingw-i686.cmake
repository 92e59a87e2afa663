# Cross-build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686), against the
# Direct3D 9 and D3DX9 headers and import libraries that it ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(BSPVIEW_MINGW_PREFIX i686-w64-mingw32)
# Debian offers a -win32 and a -posix threading flavour; either builds this program.
find_program(CMAKE_C_COMPILER NAMES ${BSPVIEW_MINGW_PREFIX}-gcc ${BSPVIEW_MINGW_PREFIX}-gcc-win32 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${BSPVIEW_MINGW_PREFIX}-g++ ${BSPVIEW_MINGW_PREFIX}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${BSPVIEW_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${BSPVIEW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
