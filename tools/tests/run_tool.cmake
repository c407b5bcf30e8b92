# Runs the built korvante-tiles as a user would.
#   MODE=exit_codes: each exit code of main, with its one line on stderr.
#   MODE=real_tiles: converts real SRTM tiles and checks the sha256 of each result.
# Arguments: TOOL (the executable), DATA (tools/testdata), WORK (a scratch directory).

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs the tool in WORK and fails unless it exits with `code` and prints `err` on stderr.
function(expect_run code err)
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK}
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

elseif(MODE STREQUAL "real_tiles")
  # Each tile with the sha256 of the tile it gives, and of its .hgt where that is known.
  set(tiles N57E011 S46W066)
  set(N57E011_dem f79076477e3e2df14eb0bdf67447b0d5a9d4e88c4594b2df26869199e92d5cad)
  set(N57E011_hgt 627ee4a88d5f1520d05fc1dfb782c5924e7b3b0f11b0774c8b5573f9b112e319)
  set(S46W066_dem b7f63f4b47f3316f004ad0374dffaf5c2e566d0cbd21960eecaf278d3b152de7)
  set(inputs)
  foreach(name IN LISTS tiles)
    execute_process(COMMAND gunzip -c ${DATA}/${name}.hgt.gz
      OUTPUT_FILE ${WORK}/${name}.hgt RESULT_VARIABLE unpacked)
    if(NOT unpacked STREQUAL "0")
      message(FATAL_ERROR "gunzip ${DATA}/${name}.hgt.gz failed: ${unpacked}")
    endif()
    if(DEFINED ${name}_hgt)
      expect_sha256(${WORK}/${name}.hgt ${${name}_hgt})
    endif()
    file(SHA256 ${WORK}/${name}.hgt ${name}_before)
    list(APPEND inputs ${name}.hgt)
  endforeach()

  file(MAKE_DIRECTORY ${WORK}/out)
  expect_run(0 "" convert -o out ${inputs})
  foreach(name IN LISTS tiles)
    expect_sha256(${WORK}/out/${name}B.DEM ${${name}_dem})
    expect_sha256(${WORK}/${name}.hgt ${${name}_before})
  endforeach()
  file(GLOB written RELATIVE ${WORK}/out ${WORK}/out/*)
  list(SORT written)
  if(NOT written STREQUAL "N57E011B.DEM;S46W066B.DEM")
    message(FATAL_ERROR "out/ holds [${written}]")
  endif()
  file(REMOVE_RECURSE ${WORK})

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
