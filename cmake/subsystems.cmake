# korvante_subsystem(NAME [ROOT DIR] SOURCES ... [PUBLIC NAME...] [PRIVATE NAME...]): the
# library korvante_NAME of the folder DIR/NAME (DIR is src unless given; the tool's are in
# tools), linking the subsystems named (PUBLIC when its own header includes theirs). It
# sees the headers of its own folder and of the libraries it links, and no others: its
# include folder holds only a link to DIR/NAME, so an include that runs up the layers is
# not found and does not compile.
set_property(GLOBAL PROPERTY KORVANTE_SUBSYSTEMS "")

function(korvante_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "SOURCES;PUBLIC;PRIVATE")
  if(NOT arg_ROOT)
    set(arg_ROOT src)
  endif()
  set(target korvante_${name})
  add_library(${target} STATIC ${arg_SOURCES})
  set(layer ${PROJECT_BINARY_DIR}/layers/${name})
  if(CMAKE_HOST_WIN32)
    # A link to a folder needs a right on Windows that a build cannot count on.
    set(linked "Windows host")
  elseif(IS_SYMLINK ${layer}/${name})
    set(linked 0)
  else()
    file(MAKE_DIRECTORY ${layer})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${arg_ROOT}/${name} ${layer}/${name} RESULT linked SYMBOLIC)
  endif()
  if(linked EQUAL 0)
    target_include_directories(${target} PUBLIC ${layer})
  else()
    # No link: every header can be found here, and the layers are kept by the builds
    # that can link (the test scripts' and the cross build's among them).
    message(STATUS "korvante: no link for ${name} (${linked}); its includes are not checked")
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/${arg_ROOT})
  endif()
  foreach(below IN LISTS arg_PUBLIC)
    target_link_libraries(${target} PUBLIC korvante_${below})
  endforeach()
  foreach(below IN LISTS arg_PRIVATE)
    target_link_libraries(${target} PRIVATE korvante_${below})
  endforeach()
  target_link_libraries(${target} PRIVATE korvante_warnings)
  set_property(GLOBAL APPEND PROPERTY KORVANTE_SUBSYSTEMS ${target})
endfunction()
