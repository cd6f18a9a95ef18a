# Fails when a file of the core names a widget or GUI header (cmake -DFILES=a;b -P this).
foreach(file IN LISTS FILES)
  file(STRINGS ${file} bad REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Qt(Gui|Widgets)/|Q(Widget|Application|GuiApplication)[>\"])")
  if(bad)
    message(FATAL_ERROR "${file} includes a GUI header: ${bad}")
  endif()
endforeach()
