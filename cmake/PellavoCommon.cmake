# Shared compile settings and helpers for every target of the project.

add_library(pellavo_warnings INTERFACE)
target_compile_options(pellavo_warnings INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# pellavo_add_test_suite(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable per component; every test runs with its own temporary
# HOME and XDG folders (tests/support/test_main.cpp), never the user's.
function(pellavo_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE pellavo_test_main ${ARG_LIBS} pellavo_warnings)
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PELLAVO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 60)
endfunction()
