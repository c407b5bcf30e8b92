# GoogleTest for a cross build: compiled from its sources with the project, since the
# host's GoogleTest libraries are of no use to the target. Gives GTest::gtest and
# GTest::gtest_main, as the standard find module does.
set(KORVANTE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

if(NOT TARGET GTest::gtest_main AND EXISTS ${KORVANTE_GTEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # GoogleTest's own CMake files predate link-time optimisation as a property.
  set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
  add_subdirectory(${KORVANTE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # MinGW ignores GoogleTest's visibility attributes, with a warning for each of them
  # (also when link-time optimisation compiles the tests once more).
  foreach(target gtest gtest_main)
    target_compile_options(${target} PRIVATE -Wno-attributes)
  endforeach()
  target_link_options(gtest INTERFACE -Wno-attributes)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

if(TARGET GTest::gtest_main)
  set(KORVANTE_GTEST_TARGETS GTest::gtest_main)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GTest REQUIRED_VARS KORVANTE_GTEST_TARGETS KORVANTE_GTEST_SOURCE)
