# Install-time steps that need the final prefix. Expects TW_DESKTOP_TEMPLATE.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# Relative, so a prefix moved as a whole keeps working. The program resolves the link and finds
# its Configure folder beside the real executable.
set(link "${root}/bin/tumblewick")
message(STATUS "Installing: ${link}")
file(MAKE_DIRECTORY "${root}/bin")
file(REMOVE "${link}")
file(CREATE_LINK "../lib/tumblewick/tumblewick" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

# An empty first line: no default playlist. A file already there names the user's default
# playlist and is kept as it is.
set(pointer "${root}/lib/tumblewick/Configure/defaultplaylist.con")
if(EXISTS "${pointer}" OR IS_SYMLINK "${pointer}")
  message(STATUS "Up-to-date (kept): ${pointer}")
else()
  message(STATUS "Installing: ${pointer}")
  file(MAKE_DIRECTORY "${root}/lib/tumblewick/Configure")
  file(WRITE "${pointer}" "\r\n")
endif()

# Exec names the link by its absolute path: a per-user bin folder is often not on the PATH the
# desktop starts programs with. Quoted as the desktop-entry format asks when the path holds a
# reserved character, then escaped once more as a string value.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/tumblewick")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  foreach(ch "\\" "\"" "`" "$")
    string(REPLACE "${ch}" "\\${ch}" exec "${exec}")
  endforeach()
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" TW_EXEC "${exec}")
set(entry "${root}/share/applications/tumblewick.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TW_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
