# ZELTO_SANITIZE: every target of the project's own built with AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding fatal; scripts/sanitize.sh builds and runs it.
#
# The engine host (zeltophp-host) is the one exception: it gets UndefinedBehaviorSanitizer
# only. PHP loads its extensions with RTLD_DEEPBIND, which AddressSanitizer cannot work
# with. The host is a program of its own (the bridge library starts it), so no other
# target shares its runtime; the static libraries it links get a copy of their own,
# built the same way.

set(ZELTO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(ZELTO_UBSAN_FLAGS -fsanitize=undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# Before the pieces are added: every target made afterwards takes these.
macro(zelto_sanitize_all)
  add_compile_options(${ZELTO_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endmacro()

# The target with UBSan in place of ASan and UBSan, and each static library of the project
# it links replaced by a copy built the same way (named <library>_ubsan).
function(zelto_ubsan_only target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options ${ZELTO_SANITIZE_FLAGS})
  else()
    set(options "")
  endif()
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options} ${ZELTO_UBSAN_FLAGS})
  get_target_property(link_options ${target} LINK_OPTIONS)
  if(link_options)
    list(REMOVE_ITEM link_options -fsanitize=address,undefined)
  else()
    set(link_options "")
  endif()
  set_property(TARGET ${target} PROPERTY LINK_OPTIONS ${link_options} -fsanitize=undefined)

  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(NOT libraries)
    return()
  endif()
  set(replaced "")
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(type ${library} TYPE)
      get_target_property(imported ${library} IMPORTED)
      if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
        if(NOT TARGET ${library}_ubsan)
          get_target_property(sources ${library} SOURCES)
          get_target_property(dir ${library} SOURCE_DIR)
          set(absolute "")
          foreach(source IN LISTS sources)
            if(IS_ABSOLUTE "${source}")
              list(APPEND absolute "${source}")
            else()
              list(APPEND absolute "${dir}/${source}")
            endif()
          endforeach()
          add_library(${library}_ubsan STATIC EXCLUDE_FROM_ALL ${absolute})
          foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                           INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS CXX_VISIBILITY_PRESET
                           VISIBILITY_INLINES_HIDDEN POSITION_INDEPENDENT_CODE)
            get_target_property(value ${library} ${property})
            if(NOT value STREQUAL "value-NOTFOUND")
              set_property(TARGET ${library}_ubsan PROPERTY ${property} "${value}")
            endif()
          endforeach()
          get_target_property(own_libraries ${library} LINK_LIBRARIES)
          if(own_libraries)
            set_property(TARGET ${library}_ubsan PROPERTY LINK_LIBRARIES "${own_libraries}")
          endif()
          zelto_ubsan_only(${library}_ubsan)
        endif()
        list(APPEND replaced ${library}_ubsan)
        continue()
      endif()
    endif()
    list(APPEND replaced "${library}")
  endforeach()
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "${replaced}")
endfunction()
