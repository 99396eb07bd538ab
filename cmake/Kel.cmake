# Helpers shared by every module.

set(KEL_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/hostapi)

# kel_add_plugin(<name> SOURCES ... [LIBS ...] [EXPORTS symbol ...]): a plug-in
# library the host loads with dlopen. Only the loader entries (and the symbols
# named in EXPORTS, for libraries that export classes) are visible: the library
# is compiled with hidden visibility and linked with a version script, so that
# neither its copy of the toolkit nor the standard-library templates it
# instantiates are seen by (or bound to) any other library.
function(kel_add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    PREFIX "lib")
  target_include_directories(${name} PRIVATE ${KEL_INCLUDE_DIRS})
  target_link_libraries(${name} PRIVATE kel_toolkit kelhost kelwin32 ${ARG_LIBS})
  set(globals KelLoadModuleV2ByName KelLoadModuleV2 SetFramework InitKelModule ${ARG_EXPORTS})
  list(JOIN globals "; " globalText)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  file(WRITE ${script} "{\n  global: ${globalText};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
    -Wl,--version-script=${script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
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
