# Run at install time (cmake --install, cpack): makes the launcher link and the menu entry
# for the prefix given then. Set by the caller: ZELTO_BINDIR, ZELTO_LISTS_DIR (relative
# to the prefix), ZELTO_LAUNCHER_TARGET (the link's relative target), ZELTO_DESKTOP_TEMPLATE,
# ZELTO_DESKTOP_STAGED (a folder where the filled-in entry is written before it is
# installed; each destination gets its own, so installs may run side by side).

# The launcher is a relative link, so the installed tree can be moved as a whole.
set(bin_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZELTO_BINDIR}")
message(STATUS "Installing: ${bin_folder}/zeltophp")
file(MAKE_DIRECTORY "${bin_folder}")
file(REMOVE "${bin_folder}/zeltophp")
file(CREATE_LINK "${ZELTO_LAUNCHER_TARGET}" "${bin_folder}/zeltophp" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bin_folder}/zeltophp")

# The menu entry names the launcher and the lists' folder by their full paths under the
# prefix given at install time (not the configured one), so a copy installed into any
# prefix starts from its menu entry as a system install does.
set(exec "${CMAKE_INSTALL_PREFIX}/${ZELTO_BINDIR}/zeltophp")
set(ZELTO_DESKTOP_PATH "${CMAKE_INSTALL_PREFIX}/${ZELTO_LISTS_DIR}")
# Exec's program is quoted when its path holds a character the entry reserves; inside the
# quotes ", `, $ and \ are escaped, and every \ is doubled once more for the string value.
if(exec MATCHES "[] \t\n\"'\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(ZELTO_DESKTOP_EXEC "${exec}")
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
get_filename_component(entry_name "${ZELTO_DESKTOP_TEMPLATE}" NAME_WLE)
set(staged "${ZELTO_DESKTOP_STAGED}/${destination}/${entry_name}")
configure_file("${ZELTO_DESKTOP_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZELTO_DATADIR}/applications"
     TYPE FILE FILES "${staged}")
