# Tests of korvel-rowsplit: the solver library directly, then the program.
add_executable(korvel_rowsplit_unit_tests rowsplit_solver_test.cpp)
target_link_libraries(korvel_rowsplit_unit_tests PRIVATE korvel_rowsplit korvel_testkit GTest::gtest_main)
gtest_discover_tests(korvel_rowsplit_unit_tests DISCOVERY_TIMEOUT 60)

add_executable(korvel_rowsplit_e2e_tests rowsplit_e2e_test.cpp)
target_link_libraries(korvel_rowsplit_e2e_tests PRIVATE korvel_testkit GTest::gtest_main)
target_compile_definitions(korvel_rowsplit_e2e_tests PRIVATE
  KORVEL_ROWSPLIT="$<TARGET_FILE:korvel-rowsplit>")
add_dependencies(korvel_rowsplit_e2e_tests korvel-rowsplit)
gtest_discover_tests(korvel_rowsplit_e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
