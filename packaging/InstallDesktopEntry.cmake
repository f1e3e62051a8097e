# Run at install time (cmake --install, cpack): makes the launcher link and the menu entry
# for the prefix given then. Set by the caller: ZELTO_BINDIR (relative to the prefix),
# ZELTO_DATADIR, ZELTO_LAUNCHER_TARGET (the link's relative target),
# ZELTO_DESKTOP_TEMPLATE (the entry's template, "<name>.in"), which is filled in straight
# into the destination, so that installs into several prefixes may run side by side.

# The launcher is a relative link, so the installed tree can be moved as a whole.
set(bin_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZELTO_BINDIR}")
message(STATUS "Installing: ${bin_folder}/zeltophp")
file(MAKE_DIRECTORY "${bin_folder}")
file(REMOVE "${bin_folder}/zeltophp")
file(CREATE_LINK "${ZELTO_LAUNCHER_TARGET}" "${bin_folder}/zeltophp" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bin_folder}/zeltophp")

# The menu entry names the launcher by its full path under the prefix given at install
# time (not the configured one), so a copy installed into any prefix starts from its menu
# entry as a system install does. It names no working folder (no Path): a menu start
# works where the desktop starts programs, the user's home folder, and the program finds
# its lists in the prefix by itself.
set(exec "${CMAKE_INSTALL_PREFIX}/${ZELTO_BINDIR}/zeltophp")
# Exec's program is quoted when its path holds a character the entry reserves; inside the
# quotes ", `, $ and \ are escaped, and every \ is doubled once more for the string value.
if(exec MATCHES "[] \t\n\"'\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(ZELTO_DESKTOP_EXEC "${exec}")
get_filename_component(entry_name "${ZELTO_DESKTOP_TEMPLATE}" NAME_WLE)
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZELTO_DATADIR}/applications/${entry_name}")
message(STATUS "Installing: ${entry}")
configure_file("${ZELTO_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
