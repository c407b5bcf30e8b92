# The target package-windows: a zip with korvante.exe, the tile tool when it is built,
# README.md and the usage text, all at the top of one folder.
set(KORVANTE_PACKAGE_NAME korvante-${PROJECT_VERSION}-win64)
set(KORVANTE_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package-windows)
set(KORVANTE_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${KORVANTE_PACKAGE_NAME}.zip)

# Text files in the zip get Windows line ends, so that every editor shows them right.
set(KORVANTE_PACKAGE_TEXTS)
foreach(text README.md docs/usage-windows.txt)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${text})
    get_filename_component(text_name ${text} NAME)
    configure_file(${PROJECT_SOURCE_DIR}/${text} ${CMAKE_BINARY_DIR}/package-texts/${text_name}
                   @ONLY NEWLINE_STYLE CRLF)
    list(APPEND KORVANTE_PACKAGE_TEXTS ${CMAKE_BINARY_DIR}/package-texts/${text_name})
  endif()
endforeach()

set(KORVANTE_PACKAGE_TARGETS korvante)
if(TARGET korvante-tiles)
  list(APPEND KORVANTE_PACKAGE_TARGETS korvante-tiles)
endif()
set(KORVANTE_PACKAGE_PROGRAMS)
set(KORVANTE_PACKAGE_STRIP)
foreach(program ${KORVANTE_PACKAGE_TARGETS})
  list(APPEND KORVANTE_PACKAGE_PROGRAMS $<TARGET_FILE:${program}>)
  # The zip carries the programs without their debugging information.
  if(CMAKE_STRIP)
    list(APPEND KORVANTE_PACKAGE_STRIP COMMAND ${CMAKE_STRIP}
         ${KORVANTE_PACKAGE_STAGE}/${KORVANTE_PACKAGE_NAME}/$<TARGET_FILE_NAME:${program}>)
  endif()
endforeach()

add_custom_target(package-windows
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KORVANTE_PACKAGE_STAGE} ${KORVANTE_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVANTE_PACKAGE_STAGE}/${KORVANTE_PACKAGE_NAME}
  COMMAND ${CMAKE_COMMAND} -E copy ${KORVANTE_PACKAGE_PROGRAMS} ${KORVANTE_PACKAGE_TEXTS}
          ${KORVANTE_PACKAGE_STAGE}/${KORVANTE_PACKAGE_NAME}
  ${KORVANTE_PACKAGE_STRIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${KORVANTE_PACKAGE_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${KORVANTE_PACKAGE_ZIP} --format=zip ${KORVANTE_PACKAGE_NAME}
  DEPENDS ${KORVANTE_PACKAGE_TARGETS}
  COMMENT "Packing ${KORVANTE_PACKAGE_NAME}.zip"
  VERBATIM)
