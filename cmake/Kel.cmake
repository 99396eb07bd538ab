# Helpers shared by every module.

set(KEL_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/hostapi)

# kel_add_plugin(<name> SOURCES ...): a plug-in library the host loads with
# dlopen. Hidden visibility: only the loader entries and exported classes are
# visible; its copy of the toolkit stays private.
function(kel_add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX "lib")
  target_include_directories(${name} PRIVATE ${KEL_INCLUDE_DIRS})
  target_link_libraries(${name} PRIVATE kel_toolkit kelhost kelwin32 ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# kel_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable per module.
function(kel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${KEL_INCLUDE_DIRS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()
