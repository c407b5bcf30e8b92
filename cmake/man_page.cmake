# Writes a program's man page from its own help texts, so that the page never says other
# than --help: `cmake -DPROGRAM=EXE -DNAME=korvante -DSUMMARY=TEXT -DVERSION=V -DSEE=PAGE
# -DOUT=FILE [-DSUBCOMMANDS=ON] -P man_page.cmake`. With SUBCOMMANDS, each subcommand that
# the help lists (an indented name under "subcommands:") gets its own --help as a section.

# A text as roff lines shown as they are: backslashes and hyphens escaped (a plain - may
# be set as a dash that a copied option no longer matches), a line starting with a
# control character made plain.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of words out)
  execute_process(COMMAND ${PROGRAM} ${words} RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT code EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${words}: exit ${code}, no help text: ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" title)
help_of(--help help)
roff_text("${help}" body)
string(REPLACE "-" "\\-" name_roff "${NAME}")
string(CONCAT page ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
         ".SH NAME\n${name_roff} \\- ${SUMMARY}\n"
         ".SH DESCRIPTION\n.nf\n${body}\n.fi\n")

if(SUBCOMMANDS)
  string(REGEX MATCH "\nsubcommands:\n(  [^\n]*\n)+" listed "${help}")
  string(REGEX MATCHALL "\n  [a-z][a-z-]*" names "${listed}")
  if(NOT names)
    message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
  endif()
  string(APPEND page ".SH SUBCOMMANDS\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    help_of("${name};--help" text)
    roff_text("${text}" text)
    string(REPLACE "-" "\\-" heading "${name}")
    string(APPEND page ".SS ${heading}\n.nf\n${text}\n.fi\n")
  endforeach()
endif()

string(APPEND page ".SH SEE ALSO\n${SEE}\n.PP\n"
                   "The user's guide, guide.md, and the tile tool's reference, tools/README.md, in\n"
                   "/usr/share/doc/korvante/ from the Debian package (share/doc/korvante/ of the\n"
                   "install prefix after cmake \\-\\-install).\n")
file(WRITE "${OUT}" "${page}")
