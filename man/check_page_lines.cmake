# cmake -DGROFF=<groff> -DPAGE=<page> -DPROGRAM=<program> -DVERBATIM=<start> -P check_page_lines.cmake
# Fails unless the page, as a terminal of 60, 80 or 100 columns shows it,
# hyphenates no word and holds the paragraph of the program's --help that
# starts with VERBATIM line by line, each line as --help prints it and, at
# 80 columns, within them.
include("${CMAKE_CURRENT_LIST_DIR}/help_paragraph.cmake")
korvel_help_paragraph("${PROGRAM}" "${VERBATIM}" paragraph)
foreach(width 60 80 100)
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -rLL=${width}n "${PAGE}" OUTPUT_VARIABLE shown
    COMMAND_ERROR_IS_FATAL ANY)
  # U+2010, the hyphen groff puts where it breaks a word.
  string(FIND "${shown}" "‐" hyphen)
  if(NOT hyphen LESS 0)
    string(SUBSTRING "${shown}" ${hyphen} 60 at)
    message(FATAL_ERROR "${PAGE} at ${width} columns hyphenates a word: ...${at}")
  endif()
  # Each line of the paragraph, found in its turn, indented as the page's
  # text is.
  set(rest "${paragraph}\n")
  set(after 0)
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 rest)
    string(SUBSTRING "${shown}" ${after} -1 tail)
    string(FIND "${tail}" "\n       ${line}\n" at)
    if(at LESS 0)
      message(FATAL_ERROR "${PAGE} at ${width} columns lacks the line, or has it out of order: '${line}'")
    endif()
    math(EXPR after "${after} + ${at} + 1")
    # A terminal of 80 columns shows each on one line.
    string(LENGTH "       ${line}" length)
    if(width EQUAL 80 AND length GREATER 80)
      message(FATAL_ERROR "${PAGE}: '${line}' runs past 80 columns")
    endif()
  endwhile()
endforeach()
message(STATUS "${PAGE} holds the lines of '${VERBATIM}' and hyphenates no word")
