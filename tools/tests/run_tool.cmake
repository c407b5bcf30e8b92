# Runs the built korvante-tiles as a user would.
#   MODE=exit_codes: each exit code of main, with its one line on stderr.
#   MODE=real_tiles: converts real SRTM tiles, gzipped and unpacked, and checks the
#              sha256 of each result.
#   MODE=demo: the demo tile and source: info, needs and a preview checked by Python's
#              zlib and by `file`.
#   MODE=pixels: the preview of PICTURE (demo, coast or synth), decoded by check_png.py,
#              pixel for pixel the picture that the first writer (stored blocks) made.
# Arguments: TOOL (the executable), DATA (tools/testdata), WORK (a scratch directory);
# for demo and pixels also EXAMPLES, PROGRAM (korvante), PYTHON and DOCS;
# EMULATOR (a list, empty unless cross-built) runs TOOL and PROGRAM.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs the tool in WORK and fails unless it exits with `code` and prints `err` on stderr.
function(expect_run code err)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE got_code OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  if(NOT got_code STREQUAL code OR NOT got_err STREQUAL err)
    message(FATAL_ERROR "korvante-tiles ${ARGN}: exit ${got_code}, want ${code}\n"
      "stderr: [${got_err}]\nwant:   [${err}]\nstdout: [${got_out}]")
  endif()
  set(last_out "${got_out}" PARENT_SCOPE)
endfunction()

function(expect_sha256 file want)
  file(SHA256 ${file} got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${file}: sha256 ${got}, want ${want}")
  endif()
endfunction()

if(MODE STREQUAL "exit_codes")
  expect_run(0 "" --help)
  expect_run(0 "" synth --help)
  expect_run(2 "korvante-tiles synth: no output file given (see 'korvante-tiles synth --help')\n" synth)
  expect_run(1 "korvante-tiles convert: N01E001.hgt: cannot open: No such file or directory\n"
    convert N01E001.hgt)
  expect_run(0 "" synth --base 258 --length 3 T.DEM)
  file(READ ${WORK}/T.DEM bytes HEX)
  if(NOT bytes STREQUAL "020102")
    message(FATAL_ERROR "T.DEM holds ${bytes}, want 020102")
  endif()
  expect_run(1 "korvante-tiles synth: T.DEM: already exists; use --force to replace it\n"
    synth T.DEM)
  foreach(subcommand info fill-voids needs preview georef export)
    expect_run(0 "" ${subcommand} --help)
  endforeach()
  expect_run(2 "korvante-tiles fill-voids: give the input tile and the output tile (see 'korvante-tiles fill-voids --help')\n"
    fill-voids T.DEM)
  expect_run(1 "korvante-tiles info: T.DEM: 3 bytes; a tile has 2884802\n" info T.DEM)
  # The program's error report is set aside: one line on stderr, nothing on stdout.
  expect_run(1 "korvante-tiles needs: NONE.ASM: Datei nicht gefunden in Modul KORVANTE an Adresse 7000:0010 (no such file)\n"
    needs NONE.ASM)
  if(NOT last_out STREQUAL "")
    message(FATAL_ERROR "needs NONE.ASM wrote on stdout: [${last_out}]")
  endif()

elseif(MODE STREQUAL "real_tiles")
  # Each tile with the sha256 of the tile it gives, and of its .hgt where that is known.
  # Converted twice: straight from the .hgt.gz, and from the .hgt that gunzip unpacks.
  set(tiles N57E011 S46W066)
  set(N57E011_dem f79076477e3e2df14eb0bdf67447b0d5a9d4e88c4594b2df26869199e92d5cad)
  set(N57E011_hgt 627ee4a88d5f1520d05fc1dfb782c5924e7b3b0f11b0774c8b5573f9b112e319)
  set(S46W066_dem b7f63f4b47f3316f004ad0374dffaf5c2e566d0cbd21960eecaf278d3b152de7)
  set(inputs)
  set(archives)
  foreach(name IN LISTS tiles)
    execute_process(COMMAND gunzip -c ${DATA}/${name}.hgt.gz
      OUTPUT_FILE ${WORK}/${name}.hgt RESULT_VARIABLE unpacked)
    if(NOT unpacked STREQUAL "0")
      message(FATAL_ERROR "gunzip ${DATA}/${name}.hgt.gz failed: ${unpacked}")
    endif()
    if(DEFINED ${name}_hgt)
      expect_sha256(${WORK}/${name}.hgt ${${name}_hgt})
    endif()
    file(COPY ${DATA}/${name}.hgt.gz DESTINATION ${WORK})
    file(SHA256 ${WORK}/${name}.hgt ${name}_before)
    file(SHA256 ${WORK}/${name}.hgt.gz ${name}_gz_before)
    list(APPEND inputs ${name}.hgt)
    list(APPEND archives ${name}.hgt.gz)
  endforeach()

  file(MAKE_DIRECTORY ${WORK}/out ${WORK}/out-gz)
  expect_run(0 "" convert -o out ${inputs})
  expect_run(0 "" convert -o out-gz ${archives})
  foreach(name IN LISTS tiles)
    expect_sha256(${WORK}/out/${name}B.DEM ${${name}_dem})
    expect_sha256(${WORK}/out-gz/${name}B.DEM ${${name}_dem})
    expect_sha256(${WORK}/${name}.hgt ${${name}_before})
    expect_sha256(${WORK}/${name}.hgt.gz ${${name}_gz_before})
  endforeach()
  foreach(out out out-gz)
    file(GLOB written RELATIVE ${WORK}/${out} ${WORK}/${out}/*)
    list(SORT written)
    if(NOT written STREQUAL "N57E011B.DEM;S46W066B.DEM")
      message(FATAL_ERROR "${out}/ holds [${written}]")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${WORK})

elseif(MODE STREQUAL "demo")
  file(COPY ${EXAMPLES}/N44W072.hgt.gz ${EXAMPLES}/WHITEMTN.ASM DESTINATION ${WORK})
  file(MAKE_DIRECTORY ${WORK}/tiles)
  expect_run(0 "" convert -o tiles N44W072.hgt.gz)
  expect_run(0 "" info tiles/N44W072B.DEM)
  set(want "tiles/N44W072B.DEM: 2884802 bytes, covers 44..45 N, 72..71 W\n  heights 115 .. 1908\n  voids 0\n"
           "  corners NW 413, NE 464, SW 339, SE 135\n")
  string(JOIN "" want ${want})
  if(NOT last_out STREQUAL want)
    message(FATAL_ERROR "info: [${last_out}]\nwant: [${want}]")
  endif()
  expect_run(0 "" needs WHITEMTN.ASM tiles)
  string(FIND "${last_out}" "DEM1    N44W072B.DEM  found\n" found)
  if(found LESS 0)
    message(FATAL_ERROR "needs: [${last_out}]")
  endif()
  # The demo source and the benchmark's sources, one of each shape, are clean.
  expect_run(0 "" check WHITEMTN.ASM --tiles tiles)
  if(NOT last_out STREQUAL "WHITEMTN.ASM: no finding (79 lines, 5 polygons, 50 points; DEM1 N44W072B.DEM found)\n")
    message(FATAL_ERROR "check: [${last_out}]")
  endif()
  foreach(make "tiles;bench-tiles" "source;OUTLINE.ASM;--points;20000;--shape;outline"
               "source;SCATTER.ASM;--points;20000;--shape;scatter")
    execute_process(COMMAND ${PYTHON} ${EXAMPLES}/../bench/make_source.py ${make} WORKING_DIRECTORY ${WORK}
                    RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
    if(NOT made STREQUAL "0")
      message(FATAL_ERROR "make_source.py ${make}: ${why}")
    endif()
  endforeach()
  expect_run(0 "" check OUTLINE.ASM SCATTER.ASM --tiles bench-tiles)
  if(NOT last_out MATCHES "^OUTLINE.ASM: no finding \\([0-9]+ lines, [0-9]+ polygons, 20000 points; DEM1 N48E003B.DEM, DEM2 N48E004B.DEM, DEM3 N47E003B.DEM, DEM4 N47E004B.DEM found\\)\nSCATTER.ASM: no finding \\([0-9]+ lines, [0-9]+ polygons, 20000 points; DEM1 N48E003B.DEM, DEM2 N48E004B.DEM, DEM3 N47E003B.DEM, DEM4 N47E004B.DEM found\\)\n$")
    message(FATAL_ERROR "check of the benchmark's sources: [${last_out}]")
  endif()
  file(REMOVE_RECURSE ${WORK}/bench-tiles)
  expect_run(0 "" preview -o white.png tiles/N44W072B.DEM --source WHITEMTN.ASM)
  if(NOT last_out STREQUAL "white.png: 1201 x 1225 pixels, 1 tile, heights 115 .. 1908\nWHITEMTN.ASM: 5 polygons, 50 points drawn\n")
    message(FATAL_ERROR "preview: [${last_out}]")
  endif()
  # Python's zlib reads what our writer wrote: the size, the points (magenta) and the
  # legend's paper and ink.
  execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_png.py ${WORK}/white.png 1201 1225
                    255,0,255=50 255,255,255=1201 0,0,0=100
                  RESULT_VARIABLE checked ERROR_VARIABLE why)
  if(NOT checked STREQUAL "0")
    message(FATAL_ERROR "check_png.py: ${why}")
  endif()
  find_program(FILE_COMMAND file)
  if(FILE_COMMAND)
    execute_process(COMMAND ${FILE_COMMAND} -b ${WORK}/white.png OUTPUT_VARIABLE kind)
    if(NOT kind STREQUAL "PNG image data, 1201 x 1225, 8-bit/color RGB, non-interlaced\n")
      message(FATAL_ERROR "file: ${kind}")
    endif()
  endif()
  file(REMOVE_RECURSE ${WORK})

elseif(MODE STREQUAL "pixels")
  # The sha256 of every picture's pixels (RGB rows, top first) as the writer of stored
  # blocks made them: a new writer may pack the file differently, never change a pixel.
  if(PICTURE STREQUAL "demo")
    # Real terrain with the demo source's points and edges drawn on it.
    file(COPY ${EXAMPLES}/N44W072.hgt.gz ${EXAMPLES}/WHITEMTN.ASM DESTINATION ${WORK})
    expect_run(0 "" convert N44W072.hgt.gz)
    set(args N44W072B.DEM --source WHITEMTN.ASM)
    set(size 1201 1225)
    set(want 2eb91bed17f7526396b7326404208e67188b06b35ddccc087379cc4620b5957d)
  elseif(PICTURE STREQUAL "coast")
    # A coast: sea at 0 and a few heights below it.
    file(COPY ${DATA}/N57E011.hgt.gz DESTINATION ${WORK})
    expect_run(0 "" convert N57E011.hgt.gz)
    set(args N57E011B.DEM)
    set(size 1201 1225)
    set(want 7b3e9555f28c7c7d822415bf8e4ca0275e03a05208718b85ab2971a2bdd1bd92)
  elseif(PICTURE STREQUAL "synth")
    # Three tiles of 2 x 2, so one corner has no tile; slopes, voids and a lone peak.
    expect_run(0 "" synth --per-col 1 --per-row -1 --set 600,600=-32768 --set 0,0=3000
      --set 1200,1200=-32768 N10E010B.DEM)
    expect_run(0 "" synth --base 500 --per-row 1 N10E011B.DEM)
    expect_run(0 "" synth --base -20 --per-col 2 --set 5,5=-32768 N09E010B.DEM)
    set(args N10E010B.DEM N10E011B.DEM N09E010B.DEM)
    set(size 2401 2425)
    set(want 560b446b398127e9ebfdbe12c6fed96b65abc120397f666f04687c8af9a29fdb)
  else()
    message(FATAL_ERROR "unknown PICTURE ${PICTURE}")
  endif()
  expect_run(0 "" preview -o picture.png ${args})
  execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_png.py ${WORK}/picture.png ${size}
                    pixels=${want}
                  RESULT_VARIABLE checked ERROR_VARIABLE why)
  if(NOT checked STREQUAL "0")
    message(FATAL_ERROR "check_png.py: ${why}")
  endif()
  file(REMOVE_RECURSE ${WORK})

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
