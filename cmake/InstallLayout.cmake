# The installed layout's folders (packaging/CMakeLists.txt installs into them), and what
# the engine needs of them to know from its own folder whether it is an installed copy:
# set for every build, with the program or without it, so the engine behaves the same.
include(GNUInstallDirs)

# A private folder of the package, the same on every architecture. Not under lib/: CPack
# gives a package with a shared library there maintainer scripts that call ldconfig,
# which a library loaded by its full folder does not need.
set(ZELTO_INSTALL_PROGRAM_DIR "libexec/zeltophp")
set(ZELTO_INSTALL_LISTS_DIR "${CMAKE_INSTALL_DATADIR}/zeltophp")
if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_DATADIR and CMAKE_INSTALL_BINDIR must be relative to the prefix")
endif()

# The installed program finds its lists from its own folder, wherever it is started from.
file(RELATIVE_PATH ZELTO_LISTS_FROM_PROGRAM "/${ZELTO_INSTALL_PROGRAM_DIR}" "/${ZELTO_INSTALL_LISTS_DIR}")
# The engine (its library and host lie beside the program) finds the same places from its
# own folder: whether it is installed, and the prefix whose configuration folder holds
# the packaged settings (engine/common/EngineSettingsFile.h).
file(RELATIVE_PATH ZELTO_PREFIX_FROM_PROGRAM "/${ZELTO_INSTALL_PROGRAM_DIR}" "/")
string(REGEX REPLACE "/$" "" ZELTO_PREFIX_FROM_PROGRAM "${ZELTO_PREFIX_FROM_PROGRAM}")
if(TARGET zeltophp_common)
  target_compile_definitions(zeltophp_common PRIVATE ZELTO_LISTS_FROM_HOST="${ZELTO_LISTS_FROM_PROGRAM}"
                             ZELTO_PREFIX_FROM_HOST="${ZELTO_PREFIX_FROM_PROGRAM}"
                             ZELTO_SYSCONF_DIR="${CMAKE_INSTALL_SYSCONFDIR}")
endif()
