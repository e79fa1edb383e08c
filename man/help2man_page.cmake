# cmake -DHELP2MAN=<help2man> -DPROGRAM=./<program> -DNAME=<NAME line> -DSOURCE=<source>
#       -DINCLUDE=<h2m file> -DPAGE=<page> -DEPOCH=<seconds> [-DVERBATIM=<start>] -P help2man_page.cmake
# Makes one manual page with help2man, run in the program's folder. The
# page's date is SOURCE_DATE_EPOCH's when the build has it set, and else
# EPOCH, the newest release's date in the changelog, so that two builds of
# one commit give the same bytes whenever they run. The KORVEL_ variables of
# the builder's shell must not reach the program.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
endif()
unset(ENV{KORVEL_THREADS})
unset(ENV{KORVEL_SWEEP_KERNEL})
# help2man hands the program's path to a shell unquoted, so it gets one
# without blanks, relative to the program's folder.
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--source=${SOURCE}"
    "--include=${INCLUDE}" "--output=${PAGE}" "${PROGRAM}"
  COMMAND_ERROR_IS_FATAL ANY)

# help2man makes sections of the headings it knows (Options:, Environment:)
# and of any other heading, "Exit status:" among them, a subsection of the
# section before: the exit statuses get a section of their own.
file(READ "${PAGE}" text)
string(REGEX REPLACE "\n\\.SS \"[Ee]xit [Ss]tatus:?\"\n" "\n.SH \"EXIT STATUS\"\n" text "${text}")

# Names are not hyphenated: a reader types korvel-slow, not ko-rvel-slow.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" text "${text}")

# help2man fills every paragraph, which runs lines that mean something one
# by one (the input distribution's) into one another: the paragraph of
# --help that starts with VERBATIM goes on the page line by line instead,
# as --help prints it, up to the next section.
if(DEFINED VERBATIM)
  include("${CMAKE_CURRENT_LIST_DIR}/help_paragraph.cmake")
  korvel_help_paragraph("${PROGRAM}" "${VERBATIM}" help)
  string(FIND "${text}" "\n${VERBATIM}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PAGE} has no paragraph that starts with ${VERBATIM}")
  endif()
  # Roff's escapes: a backslash, a minus sign, and a line that would start
  # with a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${text}" 0 ${at} before)
  string(SUBSTRING "${text}" ${at} -1 after)
  string(FIND "${after}" "\n.SH " end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${after}" ${end} -1 after)
  set(text "${before}.nf\n${help}\n.fi\n${after}")
endif()
file(WRITE "${PAGE}" "${text}")
