# Helpers shared by every module.

set(KEL_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/hostapi)

# The library directions kel_fence_includes holds every fenced target to: pairs of
# folders "<lower> <upper>" read from KEL_FENCE_DIRECTIONS_FILE (cmake/FenceDirections.txt
# unless the including project names another), one pair a line, "#" starting a comment.
if(NOT DEFINED KEL_FENCE_DIRECTIONS_FILE)
  set(KEL_FENCE_DIRECTIONS_FILE ${CMAKE_CURRENT_LIST_DIR}/FenceDirections.txt)
endif()
file(STRINGS ${KEL_FENCE_DIRECTIONS_FILE} _kelDirectionLines)
set(_kelDirections)
foreach(line IN LISTS _kelDirectionLines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)$")
    message(FATAL_ERROR "${KEL_FENCE_DIRECTIONS_FILE}: \"${line}\" is not \"<lower> <upper>\"")
  endif()
  list(APPEND _kelDirections "${CMAKE_MATCH_1}>${CMAKE_MATCH_2}")
endforeach()
set_property(GLOBAL PROPERTY KEL_FENCE_DIRECTIONS "${_kelDirections}")

# True in <out> when folder <path> is <folder> or lies inside it (both relative to the
# project root).
function(_kel_folder_within out path folder)
  string(FIND "${path}/" "${folder}/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Fails when a target in <ownDir> would reach <dir> (a declared folder or the folder of a
# linked library) against a library direction. A declared folder that holds the upper
# folder (such as "messaging" for "messaging/transport") is refused too.
function(_kel_check_direction target ownDir dir what)
  get_property(directions GLOBAL PROPERTY KEL_FENCE_DIRECTIONS)
  foreach(pair IN LISTS directions)
    string(REPLACE ">" ";" pair "${pair}")
    list(GET pair 0 lower)
    list(GET pair 1 upper)
    _kel_folder_within(isLower "${ownDir}" "${lower}")
    _kel_folder_within(inUpper "${dir}" "${upper}")
    _kel_folder_within(holdsUpper "${upper}" "${dir}")
    if(isLower AND (inUpper OR holdsUpper))
      message(FATAL_ERROR "kel_fence_includes(${target}): ${lower} never reaches into ${upper} "
                          "(cmake/FenceDirections.txt), but the target ${what} ${dir}")
    endif()
  endforeach()
endfunction()

# kel_add_plugin(<name> SOURCES ... [LIBS ...] [EXPORTS symbol ...] [PUBLIC_DIRS ...]):
# a plug-in library the host loads with dlopen. A deliverable (any plug-in outside
# platform/) is fenced: it sees hostapi/, its own folder, the toolkit and the public
# header folders named in PUBLIC_DIRS (see kel_fence_includes). Only the loader
# entries (and the symbols named in EXPORTS, for libraries that export classes) are
# visible: the library is compiled with hidden visibility and linked with a version
# script, so that neither its copy of the toolkit nor the standard-library templates
# it instantiates are seen by (or bound to) any other library.
function(kel_add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS;PUBLIC_DIRS" ${ARGN})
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
  file(RELATIVE_PATH ownDir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT ownDir MATCHES "^platform(/|$)")
    kel_fence_includes(${name} PUBLIC_DIRS toolkit ${ARG_PUBLIC_DIRS})
  endif()
endfunction()

# kel_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable per module.
function(kel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${KEL_INCLUDE_DIRS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS ${name})
endfunction()

# kel_fence_includes(<target> [PUBLIC_DIRS <folder>...]): fences the include path of a
# system target to hostapi/, the target's own folder and the public header folders it
# declares (folders relative to the project root, such as messaging/transport/public).
# Includes keep their spelling from the project root ("toolkit/Base64.h"): the target
# gets a folder in the build tree where only its own and its declared folders are linked,
# each under its own path, and that folder replaces the project root on its include
# path. The project libraries it links are linked only: their include folders, which
# reach the whole tree, do not reach it (nor anything else they hand on), while what an
# imported third-party library brings stays. A source that includes anything else of
# the tree fails to compile. A declared folder or a linked project library against the
# library directions (cmake/FenceDirections.txt) fails the configuration. Applied when
# the calling CMakeLists.txt is done, so it may come before or after the target's
# target_link_libraries.
function(kel_fence_includes target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DIRS" ${ARGN})
  if(NOT TARGET ${target})
    message(FATAL_ERROR "kel_fence_includes: no target ${target}")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kel_fence_includes(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(call "_kel_fence_apply [[${target}]]")
  foreach(dir IN LISTS ARG_PUBLIC_DIRS)
    string(APPEND call " [[${dir}]]")
  endforeach()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL ${call})")
endfunction()

function(_kel_fence_apply target)
  set(root ${PROJECT_SOURCE_DIR})
  get_target_property(own ${target} SOURCE_DIR)
  file(RELATIVE_PATH ownDir ${root} ${own})
  set(dirs)
  foreach(dir IN LISTS ownDir ARGN)
    string(REGEX REPLACE "/+$" "" dir "${dir}")
    if(dir STREQUAL "" OR dir MATCHES "^(/|\\.\\.)" OR NOT IS_DIRECTORY ${root}/${dir})
      message(FATAL_ERROR "kel_fence_includes(${target}): \"${dir}\" is no folder of the project")
    endif()
    if(dir MATCHES "^platform(/|$)")
      message(FATAL_ERROR "kel_fence_includes(${target}): ${dir} is platform code, which "
                          "system code does not include")
    endif()
    _kel_check_direction(${target} "${ownDir}" "${dir}" "declares")
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)

  # A folder inside one linked already is reached through that link.
  get_target_property(binaryDir ${target} BINARY_DIR)
  set(fence ${binaryDir}/${target}.includes)
  file(REMOVE_RECURSE ${fence})
  file(MAKE_DIRECTORY ${fence})
  set(linked)
  foreach(dir IN LISTS dirs)
    set(inside FALSE)
    foreach(done IN LISTS linked)
      string(FIND "${dir}/" "${done}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      get_filename_component(parent ${fence}/${dir} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${root}/${dir} ${fence}/${dir} SYMBOLIC)
      list(APPEND linked ${dir})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY INCLUDE_DIRECTORIES ${root}/hostapi ${fence} ${own})

  get_target_property(libs ${target} LINK_LIBRARIES)
  set(fencedLibs)
  foreach(lib IN LISTS libs)
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        get_target_property(libDir ${lib} SOURCE_DIR)
        file(RELATIVE_PATH libDir ${root} ${libDir})
        _kel_check_direction(${target} "${ownDir}" "${libDir}" "links ${lib} from")
        # Linked through an interface library that hands the library on for linking only.
        string(MAKE_C_IDENTIFIER "kel_link_only_${lib}" proxy)
        if(NOT TARGET ${proxy})
          add_library(${proxy} INTERFACE)
          set_property(TARGET ${proxy} PROPERTY INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:${lib}>")
        endif()
        set(lib ${proxy})
      endif()
    endif()
    list(APPEND fencedLibs "${lib}")
  endforeach()
  if(libs)
    set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "${fencedLibs}")
  endif()
endfunction()
