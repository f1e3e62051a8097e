# A folder of PHP extension settings for PHP_INI_SCAN_DIR: the Debian extensions
# scripts/install-deps.sh installs, as Debian enables them, and nothing else, whatever
# the machine has enabled besides (Xdebug, APCu, ...). The tests and the benchmarks run
# the engine, `php` and `php -S` with it, so that neither their results nor their figures
# depend on what else the machine enabled.
set(ZELTO_PLAIN_PHP_EXTENSIONS
    bcmath calendar ctype curl dom exif ffi fileinfo ftp gd gettext iconv intl mbstring opcache pdo
    pdo_sqlite phar posix readline shmop simplexml sockets sqlite3 sysvmsg sysvsem sysvshm tokenizer
    xml xmlreader xmlwriter xsl zip)
set(ZELTO_PHP_MODS_AVAILABLE "/etc/php/8.2/mods-available" CACHE PATH "Debian's extension settings")

# Fills `folder` (emptied first) with the settings of ZELTO_PLAIN_PHP_EXTENSIONS.
function(zelto_plain_php_settings folder)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(ext ${ZELTO_PLAIN_PHP_EXTENSIONS})
    set(mod ${ZELTO_PHP_MODS_AVAILABLE}/${ext}.ini)
    if(NOT EXISTS ${mod})
      message(WARNING "The plain PHP lacks ${ext}: ${mod} is missing (scripts/install-deps.sh installs it)")
      continue()
    endif()
    file(READ ${mod} text)
    # Debian's order: the priority its file names (pdo before pdo_sqlite, xml before dom).
    set(priority 20)
    if(text MATCHES "; *priority=([0-9]+)")
      set(priority ${CMAKE_MATCH_1})
    endif()
    configure_file(${mod} ${folder}/${priority}-${ext}.ini COPYONLY)
  endforeach()
endfunction()
