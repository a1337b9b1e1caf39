# Installs the default report template into the program folder without ever overwriting a
# template the user changed (the designer saves it there under the same name).
#
# The folder's record <template>.sha256 lists the SHA-256 of every default installed there;
# MORVELA_TEMPLATE_SHIPPED lists those of the defaults shipped before installs kept a record.
# The template is replaced when it is missing or its sum is one of these (an unchanged
# default); otherwise it stays as the user left it and the new default goes beside it as
# <name>-domyslny<ext>, replaced by every install.
# In: MORVELA_PROGRAM_DIR (below the prefix), MORVELA_TEMPLATE (the default in the source tree),
# MORVELA_TEMPLATE_SHIPPED.

set(_folder "${CMAKE_INSTALL_PREFIX}/${MORVELA_PROGRAM_DIR}")
# file(INSTALL) puts DESTDIR in front by itself; what is read here is read where it lies.
set(_staged "$ENV{DESTDIR}${_folder}")
get_filename_component(_name "${MORVELA_TEMPLATE}" NAME)
get_filename_component(_stem "${MORVELA_TEMPLATE}" NAME_WE)
get_filename_component(_ext "${MORVELA_TEMPLATE}" LAST_EXT)
set(_installed "${_staged}/${_name}")
set(_record "${_staged}/${_name}.sha256")

file(SHA256 "${MORVELA_TEMPLATE}" _default_sum)

set(_recorded "")
if(EXISTS "${_record}")
  file(STRINGS "${_record}" _recorded REGEX "^[0-9a-f]+$")
endif()
file(STRINGS "${MORVELA_TEMPLATE_SHIPPED}" _shipped REGEX "^[0-9a-f]+$")
set(_known ${_recorded} ${_shipped} ${_default_sum})

set(_replace TRUE)
if(EXISTS "${_installed}" OR IS_SYMLINK "${_installed}")
  set(_replace FALSE)
  if(EXISTS "${_installed}" AND NOT IS_DIRECTORY "${_installed}")
    file(SHA256 "${_installed}" _installed_sum)
    # list(FIND), not IN_LIST: an install script runs without the project's policies.
    list(FIND _known "${_installed_sum}" _at)
    if(_at GREATER -1)
      set(_replace TRUE)
    endif()
  endif()
endif()

# file(INSTALL) takes a file with the same time stamp as up to date: a destination that
# differs from the default is removed first, so that its time stamp cannot pass for the
# default's.
function(_morvela_install_default as)
  if(EXISTS "${_staged}/${as}")
    file(SHA256 "${_staged}/${as}" _sum)
    if(NOT _sum STREQUAL _default_sum)
      file(REMOVE "${_staged}/${as}")
    endif()
  endif()
  file(INSTALL "${MORVELA_TEMPLATE}" DESTINATION "${_folder}" RENAME "${as}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

if(_replace)
  _morvela_install_default("${_name}")
else()
  set(_beside "${_stem}-domyslny${_ext}")
  _morvela_install_default("${_beside}")
  message(NOTICE "-- Kept the changed template ${_folder}/${_name}; the new default is ${_folder}/${_beside}")
endif()

# The record keeps every default the folder received, the new one included.
list(APPEND _recorded ${_default_sum})
list(REMOVE_DUPLICATES _recorded)
list(JOIN _recorded "\n" _lines)
message(STATUS "Installing: ${_record}")
file(WRITE "${_record}" "${_lines}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_folder}/${_name}.sha256")
