# Places DIR/Configure/defaultplaylist.con holding one empty line, unless something is there.
# Usage: cmake -DDIR=<folder of the executable> -P place_pointer.cmake
set(configure "${DIR}/Configure")
set(pointer "${configure}/defaultplaylist.con")
if(EXISTS "${pointer}" OR IS_SYMLINK "${pointer}")
  return()
endif()
if(EXISTS "${configure}" AND NOT IS_DIRECTORY "${configure}")
  message(WARNING "${configure} is not a folder: no pointer file placed")
  return()
endif()
file(MAKE_DIRECTORY "${configure}")
file(WRITE "${pointer}" "\r\n")
