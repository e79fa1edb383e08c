# cmake -DBUILD=<tree> -DCONFIG=<config> -DTARGET=<probe> -DHEADER=<header>
#       -DEXPECT=<builds|not-found> -P build_probe.cmake
# Builds a probe of tests/layering. With not-found it passes only when the
# build fails and the compiler says that HEADER is not found (GCC: "HEADER:
# No such file or directory", Clang: "'HEADER' file not found"), so that a
# probe broken in some other way cannot pass for a hidden header.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --config "${CONFIG}" --target "${TARGET}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REPLACE "." "\\." pattern "${HEADER}")
if(EXPECT STREQUAL "builds")
  if(failed)
    message(FATAL_ERROR "${TARGET} includes ${HEADER}, which it may, and did not build:\n${out}")
  endif()
  message(STATUS "${TARGET} includes ${HEADER} and builds")
elseif(EXPECT STREQUAL "not-found")
  if(NOT failed)
    message(FATAL_ERROR "${TARGET} includes ${HEADER}, which it must not reach, and built:\n${out}")
  endif()
  if(NOT out MATCHES "${pattern}: No such file or directory" AND NOT out MATCHES "'${pattern}' file not found")
    message(FATAL_ERROR "${TARGET} failed to build, but not because ${HEADER} was not found:\n${out}")
  endif()
  message(STATUS "${TARGET} cannot include ${HEADER}: not found")
else()
  message(FATAL_ERROR "EXPECT is '${EXPECT}', neither builds nor not-found")
endif()
