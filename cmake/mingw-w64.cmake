# Cross-building korvante.exe for 64-bit Windows with MinGW-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANTE_MINGW_PREFIX x86_64-w64-mingw32)

# The posix threading flavour has the whole C++20 library (std::thread, std::mutex, which
# GoogleTest uses); the plain name is taken where no flavours are installed.
find_program(KORVANTE_MINGW_CXX NAMES ${KORVANTE_MINGW_PREFIX}-g++-posix ${KORVANTE_MINGW_PREFIX}-g++
             REQUIRED)
find_program(KORVANTE_MINGW_CC NAMES ${KORVANTE_MINGW_PREFIX}-gcc-posix ${KORVANTE_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANTE_MINGW_CXX})
if(KORVANTE_MINGW_CC)
  set(CMAKE_C_COMPILER ${KORVANTE_MINGW_CC})
endif()
find_program(CMAKE_RC_COMPILER NAMES ${KORVANTE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANTE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest is compiled from its sources (cross/FindGTest.cmake).
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/cross)

# Test programs built here run under Wine when it is there.
find_program(KORVANTE_WINE NAMES wine64 wine)
if(KORVANTE_WINE)
  # Wine's own diagnostics (no display, no 32-bit part) would drown the test output.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${KORVANTE_WINE})
endif()
