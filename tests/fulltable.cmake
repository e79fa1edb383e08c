# korvel-dummy: the full-table solver on its own, and the program end to end.
add_executable(korvel_fulltable_tests fulltable_solver_test.cpp)
target_link_libraries(korvel_fulltable_tests PRIVATE korvel_fulltable korvel_testkit GTest::gtest_main)
gtest_discover_tests(korvel_fulltable_tests DISCOVERY_TIMEOUT 60)

add_executable(korvel_fulltable_e2e_tests fulltable_e2e_test.cpp)
target_link_libraries(korvel_fulltable_e2e_tests PRIVATE korvel_testkit GTest::gtest_main)
target_compile_definitions(korvel_fulltable_e2e_tests PRIVATE
  KORVEL_DUMMY="$<TARGET_FILE:korvel-dummy>")
# The sanitizer runtime cannot start under an address-space limit, so the
# out-of-memory run is skipped in sanitized builds.
if(KORVEL_SANITIZE)
  target_compile_definitions(korvel_fulltable_e2e_tests PRIVATE KORVEL_SANITIZED=1)
endif()
add_dependencies(korvel_fulltable_e2e_tests korvel-dummy)
gtest_discover_tests(korvel_fulltable_e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
