# Packages made from the install rules by CPack: `cmake --build BUILD --target package`.
#   Windows (the MinGW-w64 build): korvante-VERSION-win64.zip, one folder holding
#     korvante.exe, korvante-tiles.exe, README.txt (for Windows users), usage-windows.txt
#     and guide.md, the texts with Windows line ends so that every editor shows them
#     right, and the guide's examples in its folder examples.
#   Elsewhere: korvante_VERSION_ARCH.deb, the programs in /usr/bin, README.md and
#     guide.md in /usr/share/doc/korvante and the examples in its examples folder, its
#     dependencies worked out by dpkg-shlibdeps.
# `cmake --install` installs the same files under the install prefix.

# What the guide works with: the demo source and tile and a cell whose tile is missing;
# beside them their README and the many-cells script (docs/ in the sources).
set(KORVANTE_EXAMPLES examples/WHITEMTN.ASM examples/N44W072.hgt.gz examples/ALPS.ASM)
set(KORVANTE_EXAMPLES_README examples/README.md)
list(TRANSFORM KORVANTE_EXAMPLES PREPEND ${PROJECT_SOURCE_DIR}/)

if(WIN32)
  # Each text: its file in the sources and its name in the zip.
  foreach(text docs/README-windows.txt:README.txt docs/usage-windows.txt:usage-windows.txt
          docs/guide.md:guide.md examples/README.md:examples/README.md)
    string(REPLACE ":" ";" parts ${text})
    list(GET parts 0 source)
    list(GET parts 1 name)
    # Read and written as they are (configure_file would replace @NAME@ in them).
    file(READ ${PROJECT_SOURCE_DIR}/${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_BINARY_DIR}/package-texts/${name} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/package-texts/README.txt ${CMAKE_BINARY_DIR}/package-texts/usage-windows.txt
                ${CMAKE_BINARY_DIR}/package-texts/guide.md
          DESTINATION ${KORVANTE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_BINARY_DIR}/package-texts/examples/README.md DESTINATION ${KORVANTE_INSTALL_DOCDIR}/examples)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/guide.md
          DESTINATION ${KORVANTE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/${KORVANTE_EXAMPLES_README} DESTINATION ${KORVANTE_INSTALL_DOCDIR}/examples)
endif()
install(FILES ${KORVANTE_EXAMPLES} DESTINATION ${KORVANTE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME korvante)
set(CPACK_PACKAGE_VENDOR KORVANTE)
set(CPACK_PACKAGE_CONTACT "KORVANTE <korvante@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://example.org/korvante)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts LWM2 polygons into LWM3 polygons with heights from SRTM-3 tiles")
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
