# Helpers shared by all CMakeLists of the project.

# morvela_export_folder(<target>)
# Users of <target> include its headers with the folder's name in front ("sql/Query.h",
# "data/DMUnit.h", "report/widgets/ReportPreview.h") and through it see only the headers
# listed among <target>'s sources: the include path is a folder of the build tree that holds
# a link to each of them, under the folder's name (the source folder below the project or
# below platform/, so platform/dataset/qt gives "dataset/qt/"). Libraries that share a
# folder therefore do not show each other's headers, and a library that includes another
# library's header has to link that library. Call it after add_library, with every header
# in the list.
function(morvela_export_folder target)
  file(RELATIVE_PATH _folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "^platform/" "" _folder "${_folder}")
  set(_root "${PROJECT_BINARY_DIR}/include/${target}")
  # Links of an earlier configure may name headers that moved; a link is removed, never
  # followed.
  file(REMOVE_RECURSE "${_root}")
  get_target_property(_headers ${target} SOURCES)
  list(FILTER _headers INCLUDE REGEX "\\.h$")
  if(NOT _headers)
    message(FATAL_ERROR "${target}: no header among its sources to export")
  endif()
  foreach(_source ${_headers})
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               NORMALIZE OUTPUT_VARIABLE _path)
    file(RELATIVE_PATH _relative "${CMAKE_CURRENT_SOURCE_DIR}" "${_path}")
    if(_relative MATCHES "^\\.\\./")
      message(FATAL_ERROR "${target}: header ${_source} lies outside ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    get_filename_component(_dir "${_root}/${_folder}/${_relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${_dir}")
    file(CREATE_LINK "${_path}" "${_root}/${_folder}/${_relative}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${_root}")
endfunction()

set(MORVELA_TEST_RUNNER "${CMAKE_CURRENT_LIST_DIR}/run-test")

# morvela_add_test(NAME test_<what> SOURCES <files...> LIBS <targets...> [LABELS <labels>] [TIMEOUT <s>])
# Builds one Qt Test executable and registers it with CTest under the same name. Each test
# runs offscreen, through cmake/run-test: in a home of its own, emptied before each run,
# under the build tree (test-homes/<name>/home, with HOME and the XDG configuration, data and
# cache folders in it; the test fixture helpers in tests/common give a test a temporary
# XDG_CONFIG_HOME of its own besides), and reported as skipped when it skipped something.
# MORVELA_UPDATE_HOST keeps the update check of every program a test starts on this machine.
function(morvela_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_NAME MATCHES "^test_[a-z0-9_]+$")
    message(FATAL_ERROR "Test target ${T_NAME}: test targets are named test_<what> (lower case)")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  if(TARGET morvela_testcommon)
    target_link_libraries(${T_NAME} PRIVATE morvela_testcommon)
  endif()
  add_test(NAME ${T_NAME} COMMAND "${MORVELA_TEST_RUNNER}" "${PROJECT_BINARY_DIR}/test-homes/${T_NAME}"
                                   $<TARGET_FILE:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MORVELA_UPDATE_HOST=127.0.0.1:1;MORVELA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MORVELA_BINARY_DIR=${PROJECT_BINARY_DIR}"
    LABELS "${T_LABELS}")
endfunction()
