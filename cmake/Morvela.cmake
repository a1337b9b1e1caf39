# Helpers shared by all CMakeLists of the project.

# morvela_export_folder(<target>)
# Users of <target> include the headers of the current source folder with the folder's
# name in front ("sql/Query.h", "data/DMUnit.h") and through it see no other folder: the
# include path is a folder of the build tree that holds only a link named after this one.
# A library that includes another folder's header therefore has to link that library.
function(morvela_export_folder target)
  get_filename_component(_name "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(_root "${PROJECT_BINARY_DIR}/include/${target}")
  file(MAKE_DIRECTORY "${_root}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${_root}/${_name}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${_root}")
endfunction()

# morvela_add_test(NAME test_<what> SOURCES <files...> LIBS <targets...> [LABELS <labels>] [TIMEOUT <s>])
# Builds one Qt Test executable and registers it with CTest under the same name. Each test
# runs offscreen with its own temporary XDG_CONFIG_HOME (set by the test fixture helpers in
# tests/common). MORVELA_UPDATE_HOST keeps the update check of every program a test starts
# on this machine.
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
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MORVELA_UPDATE_HOST=127.0.0.1:1;MORVELA_SOURCE_DIR=${PROJECT_SOURCE_DIR};MORVELA_BINARY_DIR=${PROJECT_BINARY_DIR}"
    LABELS "${T_LABELS}")
endfunction()
