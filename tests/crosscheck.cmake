# The four programs against each other, korvel-crosscheck, and one matrix of
# bad inputs over all four programs.
if(TARGET korvel-crosscheck AND TARGET korvel-rowsplit AND TARGET korvel-dummy AND TARGET korvel-slow)
  set(korvel_program_paths
    KORVEL_COLSPLIT="$<TARGET_FILE:korvel-colsplit>"
    KORVEL_ROWSPLIT="$<TARGET_FILE:korvel-rowsplit>"
    KORVEL_DUMMY="$<TARGET_FILE:korvel-dummy>"
    KORVEL_SLOW="$<TARGET_FILE:korvel-slow>")

  add_executable(korvel_crosscheck_tests crosscheck_test.cpp process_test.cpp answer_test.cpp crosscheck_faults_test.cpp)
  target_link_libraries(korvel_crosscheck_tests PRIVATE korvel_crosscheck korvel_testkit GTest::gtest_main)
  target_compile_definitions(korvel_crosscheck_tests PRIVATE ${korvel_program_paths}
    KORVEL_CROSSCHECK="$<TARGET_FILE:korvel-crosscheck>"
    KORVEL_TEST_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}")
  add_dependencies(korvel_crosscheck_tests
    korvel-colsplit korvel-rowsplit korvel-dummy korvel-slow korvel-crosscheck)
  gtest_discover_tests(korvel_crosscheck_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)

  add_executable(korvel_bad_input_tests bad_input_matrix_test.cpp)
  target_link_libraries(korvel_bad_input_tests PRIVATE korvel_testkit GTest::gtest_main)
  target_compile_definitions(korvel_bad_input_tests PRIVATE ${korvel_program_paths})
  add_dependencies(korvel_bad_input_tests korvel-colsplit korvel-rowsplit korvel-dummy korvel-slow)
  gtest_discover_tests(korvel_bad_input_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endif()
