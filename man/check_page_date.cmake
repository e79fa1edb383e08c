# cmake -DPAGE=<page> -DEPOCH=<seconds> -P check_page_date.cmake
# Fails unless the page is dated as help2man_page.cmake dates it: by
# SOURCE_DATE_EPOCH when it is set, else by the changelog's newest release,
# and never by the day it was built.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
endif()
string(TIMESTAMP expected "%B %Y" UTC)
file(STRINGS "${PAGE}" heading REGEX "^\\.TH ")
if(NOT heading MATCHES "\"${expected}\"")
  message(FATAL_ERROR "${PAGE}: '${heading}' is not dated \"${expected}\"")
endif()
message(STATUS "${PAGE} is dated \"${expected}\"")
