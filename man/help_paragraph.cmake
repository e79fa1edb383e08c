# korvel_help_paragraph(<program> <start> <variable>): the paragraph of the
# program's --help that starts a line with <start>, up to the blank line
# after it, without its last newline; a fatal error when there is none.
function(korvel_help_paragraph program start variable)
  execute_process(COMMAND "${program}" --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  string(FIND "${help}" "\n${start}" from)
  if(from LESS 0)
    message(FATAL_ERROR "${program} --help has no paragraph that starts with ${start}")
  endif()
  math(EXPR from "${from} + 1")
  string(SUBSTRING "${help}" ${from} -1 help)
  string(FIND "${help}" "\n\n" to)
  string(SUBSTRING "${help}" 0 ${to} help)
  set(${variable} "${help}" PARENT_SCOPE)
endfunction()
