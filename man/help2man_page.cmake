# cmake -DHELP2MAN=<help2man> -DPROGRAM=./<program> -DNAME=<NAME line> -DSOURCE=<source>
#       -DINCLUDE=<h2m file> -DPAGE=<page> -DEPOCH=<seconds> -P help2man_page.cmake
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
file(WRITE "${PAGE}" "${text}")
