# Run at install time (cmake --install, cpack): puts the engine's packaged settings file
# into <configuration folder of the prefix given then>/zeltophp/zeltophp.ini, so that an
# install into a scratch prefix keeps it under that prefix (DESTDIR honoured by
# file(INSTALL)). Set by the caller: ZELTO_SYSCONF_DIR (CMAKE_INSTALL_SYSCONFDIR),
# ZELTO_SETTINGS_FILE (the file to install).
include("${CMAKE_CURRENT_LIST_DIR}/SystemConfigFolder.cmake")
zelto_system_config_folder(sysconf "${CMAKE_INSTALL_PREFIX}" "${ZELTO_SYSCONF_DIR}")
file(INSTALL "${ZELTO_SETTINGS_FILE}" DESTINATION "${sysconf}/zeltophp"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
