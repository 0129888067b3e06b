# Optional parts of the build, each a cache option BINIMG_<NAME> of AUTO, ON or OFF, as a packager
# expects (libvips' auto features, Debian's build profiles):
#   AUTO (the default)  built when its packages are found, else left out with the one "Left out:"
#                       line of the configuration naming what to install;
#   ON                  required: the configuration fails when a package is missing;
#   OFF                 left out without looking.
# A part is declared, looked up and decided in three steps:
#
#   binimg_optional_part(PNG "PNG files through libspng")
#   if(BINIMG_PNG_WANTED)
#     pkg_check_modules(SPNG QUIET IMPORTED_TARGET spng)
#   endif()
#   binimg_optional_part_found(PNG "${SPNG_FOUND}"
#     "PNG files (they need libspng: apt-get install libspng-dev)")
#   if(BINIMG_WITH_PNG)
#     ...
#   endif()

# binimg_optional_part(NAME DOC): declares BINIMG_<NAME> and sets BINIMG_<NAME>_WANTED in the
# caller's scope, false when the part is OFF (its packages need not be looked for).
function(binimg_optional_part name doc)
  # A folder configured when the option was a plain ON/OFF switch kept ON, which meant "when found".
  get_property(type CACHE BINIMG_${name} PROPERTY TYPE)
  if(type STREQUAL "BOOL")
    unset(BINIMG_${name} CACHE)
  endif()
  set(BINIMG_${name} AUTO CACHE STRING "${doc}: AUTO (when found), ON (required) or OFF")
  set_property(CACHE BINIMG_${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${BINIMG_${name}}" value)
  if(value STREQUAL "TRUE" OR value STREQUAL "YES" OR value STREQUAL "1")
    set(value ON)
  elseif(value STREQUAL "FALSE" OR value STREQUAL "NO" OR value STREQUAL "0")
    set(value OFF)
  endif()
  if(NOT value MATCHES "^(AUTO|ON|OFF)$")
    message(FATAL_ERROR "BINIMG_${name} is '${BINIMG_${name}}': it takes AUTO, ON or OFF")
  endif()
  set_property(GLOBAL PROPERTY BINIMG_PART_${name} ${value})
  set_property(GLOBAL PROPERTY BINIMG_PART_DOC_${name} "${doc}")
  if(value STREQUAL "OFF")
    set(BINIMG_${name}_WANTED FALSE PARENT_SCOPE)
  else()
    set(BINIMG_${name}_WANTED TRUE PARENT_SCOPE)
  endif()
endfunction()

# binimg_optional_part_found(NAME FOUND MISSING): decides the part after its look-up. FOUND is
# whether every package it needs was found; MISSING names the part and what to install, for the
# "Left out:" line or the failure. Sets BINIMG_WITH_<NAME> in the caller's scope and as a global
# property (for folders that are not the caller's children).
function(binimg_optional_part_found name found missing)
  get_property(value GLOBAL PROPERTY BINIMG_PART_${name})
  get_property(doc GLOBAL PROPERTY BINIMG_PART_DOC_${name})
  if(value STREQUAL "OFF")
    set(with FALSE)
    binimg_left_out("${doc} (BINIMG_${name}=OFF)")
  elseif(found)
    set(with TRUE)
  elseif(value STREQUAL "ON")
    message(FATAL_ERROR "BINIMG_${name}=ON, but ${missing}")
  else()
    set(with FALSE)
    binimg_left_out("${missing}")
  endif()
  set(BINIMG_WITH_${name} ${with} PARENT_SCOPE)
  set_property(GLOBAL PROPERTY BINIMG_WITH_${name} ${with})
endfunction()
