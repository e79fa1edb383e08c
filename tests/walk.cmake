# korvel-slow: the walk-and-recompute solver on its own, and the program end
# to end.
add_executable(korvel_walk_tests walk_solver_test.cpp)
target_link_libraries(korvel_walk_tests PRIVATE korvel_walk korvel_testkit GTest::gtest_main)
gtest_discover_tests(korvel_walk_tests DISCOVERY_TIMEOUT 60)

add_executable(korvel_walk_e2e_tests walk_e2e_test.cpp)
target_link_libraries(korvel_walk_e2e_tests PRIVATE korvel_testkit GTest::gtest_main)
target_compile_definitions(korvel_walk_e2e_tests PRIVATE
  KORVEL_SLOW="$<TARGET_FILE:korvel-slow>")
add_dependencies(korvel_walk_e2e_tests korvel-slow)
gtest_discover_tests(korvel_walk_e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
