# Packages made from the install rules by CPack: `cmake --build BUILD --target package`.
#   Windows (the MinGW-w64 build): korvante-VERSION-win64.zip, one folder holding
#     korvante.exe, korvante-tiles.exe, convert-folder.cmd (a folder of sources dropped
#     on it is converted by batch), README.txt (for Windows users), usage-windows.txt,
#     guide.md with its pictures (images) and tools/README.md, the texts with Windows
#     line ends so that every editor shows them right, and the guide's examples in its
#     folder examples.
#   Elsewhere: korvante_VERSION_ARCH.deb, the programs in /usr/bin, their man pages
#     (made from their help texts), the user's README.md, guide.md and tools/README.md in
#     /usr/share/doc/korvante, the guide's pictures in its images folder and the examples
#     in its examples folder, its dependencies worked out by dpkg-shlibdeps.
# `cmake --install` installs the same files under the install prefix.

set(korvante_summary "converts LWM2 polygons into LWM3 polygons with heights from SRTM-3 tiles")

# What the guide works with: the demo source and tile and a cell whose tile is missing;
# beside them their README and the many-cells script (docs/ in the sources).
set(KORVANTE_EXAMPLES examples/WHITEMTN.ASM examples/N44W072.hgt.gz examples/ALPS.ASM)
list(TRANSFORM KORVANTE_EXAMPLES PREPEND ${PROJECT_SOURCE_DIR}/)

# Each text: its file in the sources and its name in the package.
set(texts docs/guide.md:guide.md tools/README.md:tools/README.md examples/README.md:examples/README.md)
if(WIN32)
  list(APPEND texts docs/README-windows.txt:README.txt docs/usage-windows.txt:usage-windows.txt
       docs/convert-folder.cmd:convert-folder.cmd)
else()
  list(APPEND texts docs/README-user.md:README.md)
endif()
foreach(text IN LISTS texts)
  string(REPLACE ":" ";" parts ${text})
  list(GET parts 0 source)
  list(GET parts 1 name)
  # Read and written as they are (configure_file would replace @NAME@ in them).
  file(READ ${PROJECT_SOURCE_DIR}/${source} content)
  # The links of docs/ go up to the sources' top (../tools/README.md), whose folders
  # are beside the texts in the package.
  string(REPLACE "](../" "](" content "${content}")
  if(WIN32)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/package-texts/${name} "${content}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  get_filename_component(folder ${name} DIRECTORY)
  if(name STREQUAL "convert-folder.cmd")
    install(PROGRAMS ${CMAKE_BINARY_DIR}/package-texts/${name} DESTINATION ${KORVANTE_INSTALL_BINDIR})
  else()
    install(FILES ${CMAKE_BINARY_DIR}/package-texts/${name} DESTINATION ${KORVANTE_INSTALL_DOCDIR}/${folder})
  endif()
endforeach()
install(FILES ${KORVANTE_EXAMPLES} DESTINATION ${KORVANTE_INSTALL_DOCDIR}/examples)
# The guide's pictures, beside it as in docs/, so that its image links hold in the package.
set(KORVANTE_GUIDE_IMAGES docs/images/demo-tile.png docs/images/demo-cell.png docs/images/batch-map.png)
list(TRANSFORM KORVANTE_GUIDE_IMAGES PREPEND ${PROJECT_SOURCE_DIR}/)
install(FILES ${KORVANTE_GUIDE_IMAGES} DESTINATION ${KORVANTE_INSTALL_DOCDIR}/images)

if(NOT WIN32)
  # korvante(1) and korvante-tiles(1), made from the programs' own help texts.
  set(pages)
  foreach(page korvante:korvante-tiles korvante-tiles:korvante)
    string(REPLACE ":" ";" parts ${page})
    list(GET parts 0 program)
    list(GET parts 1 other)
    if(program STREQUAL "korvante")
      set(extra "-DSUMMARY=${korvante_summary}")
    else()
      set(extra "-DSUMMARY=prepares the elevation tiles that korvante reads" -DSUBCOMMANDS=ON)
    endif()
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/man/${program}.1
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} -DVERSION=${PROJECT_VERSION}
              "-DSEE=${other}(1)" -DOUT=${CMAKE_BINARY_DIR}/man/${program}.1 ${extra}
              -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
      COMMENT "Writing the man page of ${program}" VERBATIM)
    list(APPEND pages ${CMAKE_BINARY_DIR}/man/${program}.1)
  endforeach()
  add_custom_target(korvante_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME korvante)
set(CPACK_PACKAGE_VENDOR KORVANTE)
set(CPACK_PACKAGE_CONTACT "KORVANTE <korvante@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://example.org/korvante)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${korvante_summary}")
set(CPACK_PACKAGE_DESCRIPTION
    "KORVANTE turns the LWM2 polygons of a land/water-mask assembler source (.ASM)\n"
    "into LWM3 polygons whose points carry a height from 0 to 255, read from SRTM-3\n"
    "elevation tiles. korvante-tiles prepares the tiles: it converts public SRTM\n"
    ".hgt and .hgt.gz files, checks them, fills voids, names the tiles a source\n"
    "needs and draws previews.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# The packages carry the programs without their debugging information.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvante-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
