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
  # The project's shared libraries that are loaded at their first use (VrellZipLib) are found
  # in bin/ through the program's own search path, as the programs beside them find them.
  set_property(TARGET ${name} APPEND PROPERTY BUILD_RPATH ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${name} PRIVATE pellavo_test_main ${ARG_LIBS} pellavo_warnings)
  include(GoogleTest)
  # OpenMP (Tesseract's) starts a spinning thread per core in each test; with the tests run side
  # by side that oversubscribes the machine many times over, so each test gets one. (A property
  # takes one list entry here: under TSan its options take the place, and scripts/test.sh sets
  # the limit for every run anyway.)
  set(sanitizer ENVIRONMENT_MODIFICATION "OMP_THREAD_LIMIT=set:1")
  if(PELLAVO_TSAN)
    set(sanitizer ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/scripts/tsan.supp")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PELLAVO_BIN_DIR=${CMAKE_BINARY_DIR}/bin" ${sanitizer}
    DISCOVERY_TIMEOUT 60)
endfunction()

# pellavo_add_off_forms(TARGET LIBS lib1 lib2)
# The off forms of TARGET's folder (its *_least.cpp files, weak definitions that stand in for
# what is not built) form the object library TARGET_least. Its objects join the link of every
# program and test that links TARGET, beside TARGET's own archive rather than inside it: a weak
# definition in an archive member that is pulled first would silently win over a real one.
# LIBS give the object library the include paths its sources need. The off-form check
# (scripts/off_forms.py, run by CTest) fails when a name is an off form and defined for real.
function(pellavo_add_off_forms target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_least.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${target}_least OBJECT ${sources})
  target_include_directories(${target}_least PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target}_least PRIVATE ${ARG_LIBS} pellavo_warnings)
  target_link_libraries(${target} INTERFACE ${target}_least $<TARGET_OBJECTS:${target}_least>)
endfunction()

# pellavo_lean_libraries(lib1 lib2 …)
# The libraries every program and the plug-in start with are built with hidden visibility and
# without semantic interposition: a shared library exports only its interface, and a call
# between a library's own functions is direct and may be inlined, never resolved through the
# dynamic loader.
function(pellavo_lean_libraries)
  foreach(t ${ARGN})
    set_target_properties(${t} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS -fno-semantic-interposition)
  endforeach()
endfunction()
