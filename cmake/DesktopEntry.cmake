# Writes the program's desktop entry at install time (cmake --install may name another
# prefix than the configured one, and the entry holds absolute paths).
# In: MORVELA_PROGRAM_DIR (below the prefix), MORVELA_EXECUTABLE_NAME, MORVELA_DESKTOP_IN,
# MORVELA_DESKTOP_OUT (a file in the build tree).

set(_folder "${CMAKE_INSTALL_PREFIX}/${MORVELA_PROGRAM_DIR}")
cmake_path(NORMAL_PATH _folder)
string(REGEX REPLACE "(.)/$" "\\1" _folder "${_folder}")

# Exec: the path as one quoted argument. Inside the quotes \ " ` $ take a backslash, % is
# doubled (field codes), and then, like every string value, each backslash is doubled.
set(_exec "${_folder}/${MORVELA_EXECUTABLE_NAME}")
string(REPLACE [[\]] [[\\]] _exec "${_exec}")
string(REGEX REPLACE [[(["`$])]] [[\\\1]] _exec "${_exec}")
string(REPLACE "%" "%%" _exec "${_exec}")
string(REPLACE [[\]] [[\\]] _exec "${_exec}")
set(MORVELA_DESKTOP_EXEC "\"${_exec}\"")

# Path: the working folder, a plain string value.
string(REPLACE [[\]] [[\\]] MORVELA_DESKTOP_PATH "${_folder}")

configure_file("${MORVELA_DESKTOP_IN}" "${MORVELA_DESKTOP_OUT}" @ONLY)
file(INSTALL "${MORVELA_DESKTOP_OUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
