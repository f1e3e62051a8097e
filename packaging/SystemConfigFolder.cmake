# The system's configuration folder of an install under a prefix, as GNUInstallDirs makes
# CMAKE_INSTALL_FULL_SYSCONFDIR; the engine applies the same rule to its own prefix
# (engine/common/EngineSettingsFile.h, systemConfigFolder). Usable at configure time and
# in an install script, where the prefix is the one given then.
function(zelto_system_config_folder out prefix sysconf_dir)
  string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
  if(IS_ABSOLUTE "${sysconf_dir}")
    set(folder "${sysconf_dir}")
  elseif(prefix STREQUAL "/" OR prefix STREQUAL "/usr")
    set(folder "/${sysconf_dir}")
  elseif(prefix MATCHES "^/opt/[^/]+$")
    set(folder "/${sysconf_dir}${prefix}")
  else()
    set(folder "${prefix}/${sysconf_dir}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()
