# Registers one CTest test per case that a Python runner lists with --list, named
# <label>.<case>, each running `runner korvante case`; a runner exits 77 to skip a case.
# With WINE (a Windows build run under Wine), `runner --wine WINE korvante.exe case`.
function(korvante_add_listed_cases label runner)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "WINE" "")
  set(wine_options)
  if(ARG_WINE)
    set(wine_options --wine ${ARG_WINE})
  elseif(WIN32)
    message(STATUS "${label} cases need a POSIX host: not registered on Windows")
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "python3 not found: ${label} cases not registered")
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${runner})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${runner} --list
    OUTPUT_VARIABLE cases
    RESULT_VARIABLE listed
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "${runner} --list failed: ${listed}")
  endif()
  string(REPLACE "\n" ";" cases "${cases}")
  foreach(case IN LISTS cases)
    add_test(NAME ${label}.${case}
             COMMAND ${Python3_EXECUTABLE} ${runner} ${wine_options} $<TARGET_FILE:korvante> ${case})
    set_tests_properties(${label}.${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS ${label})
  endforeach()
endfunction()
