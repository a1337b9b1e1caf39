# Helpers shared by all CMakeLists of the project.

macro(morvela_add_optional dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order.
macro(morvela_add_subdirs dir)
  file(GLOB _morvela_children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
       "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt")
  list(SORT _morvela_children)
  foreach(_child ${_morvela_children})
    get_filename_component(_child_dir "${_child}" DIRECTORY)
    add_subdirectory("${dir}/${_child_dir}")
  endforeach()
endmacro()

# morvela_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels>] [TIMEOUT <s>])
# Builds one Qt Test executable and registers it with CTest. Each test runs offscreen
# with its own temporary XDG_CONFIG_HOME (set by the test fixture helpers in tests/common).
# MORVELA_UPDATE_HOST keeps the update check of every program a test starts on this machine.
function(morvela_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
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
