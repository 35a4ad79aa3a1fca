# Finds the Firebird the modules are built for and installed into: 3.0, 4.0 or 5.0, packaged
# (Debian's /usr/lib/<triplet>/firebird/<version>, headers from firebird-dev) or a Firebird tree
# of its own (/opt/firebird, a source build's gen/Release/firebird) that carries its headers and
# client library. The newest one found is taken, unless PELMUDF_FIREBIRD_ROOT names one.
#
# Sets:
#   Firebird_FOUND, Firebird_ROOT, Firebird_VERSION (3.0, 4.0, 5.0)
#   Firebird_INCLUDE_DIR    holds ibase.h and firebird/UdrCppEngine.h
#   Firebird_CLIENT_LIBRARY libfbclient
#   Firebird_UDR_DIR        where its UDR engine loads modules: <root>/plugins/udr
#   Firebird_UDF_DIR        where UdfAccess = Restrict UDF looks: <root>/UDF (Firebird 4 and
#                           later ship without one; it is made when a module is installed there)
#   Firebird_HOMES          every Firebird found, oldest first, for the tests to run on each

set(PELMUDF_FIREBIRD_ROOT "" CACHE PATH
    "The Firebird to build for and install into (a packaged home such as /usr/lib/x86_64-linux-gnu/firebird/4.0, or a Firebird tree); empty takes the newest found")

# firebird_version_of(ROOT VARIABLE): the version a Firebird home or tree is, or "".
function(pelmudf_firebird_version_of root variable)
  set(version "")
  get_filename_component(name "${root}" NAME)
  if(name MATCHES "^[0-9]+\\.[0-9]+$" AND IS_DIRECTORY "${root}/plugins")
    set(version ${name})
  else()
    foreach(header "${root}/include/firebird/ibase.h" "${root}/include/ibase.h")
      if(EXISTS "${header}" AND NOT version)
        file(STRINGS "${header}" api REGEX "^#define FB_API_VER [0-9]+")
        if(api MATCHES "FB_API_VER ([0-9]+)([0-9])$")
          set(version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
        endif()
      endif()
    endforeach()
  endif()
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()

set(pelmudf_firebird_candidates "")
foreach(pattern /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/* /usr/lib/firebird/*
                /opt/firebird)
  file(GLOB found LIST_DIRECTORIES true ${pattern})
  list(APPEND pelmudf_firebird_candidates ${found})
endforeach()

set(Firebird_HOMES "")
set(pelmudf_firebird_versions "")
foreach(candidate IN LISTS pelmudf_firebird_candidates)
  # A prefix the configure is told to ignore hides the Firebirds under it too.
  set(ignored FALSE)
  foreach(prefix IN LISTS CMAKE_IGNORE_PREFIX_PATH CMAKE_SYSTEM_IGNORE_PREFIX_PATH)
    string(REGEX REPLACE "/$" "" prefix "${prefix}")
    string(FIND "${candidate}/" "${prefix}/" at)
    if(at EQUAL 0)
      set(ignored TRUE)
    endif()
  endforeach()
  if(ignored)
    continue()
  endif()
  pelmudf_firebird_version_of("${candidate}" version)
  if(version AND IS_DIRECTORY "${candidate}/plugins")
    list(APPEND Firebird_HOMES "${candidate}")
    list(APPEND pelmudf_firebird_versions "${version}")
  endif()
endforeach()
# Oldest first, by version.
set(pelmudf_sorted "")
set(pelmudf_sorted_versions "")
while(Firebird_HOMES)
  set(oldest 0)
  list(LENGTH Firebird_HOMES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET pelmudf_firebird_versions ${i} v)
    list(GET pelmudf_firebird_versions ${oldest} o)
    if(v VERSION_LESS o)
      set(oldest ${i})
    endif()
  endforeach()
  list(GET Firebird_HOMES ${oldest} home)
  list(GET pelmudf_firebird_versions ${oldest} v)
  list(APPEND pelmudf_sorted "${home}")
  list(APPEND pelmudf_sorted_versions "${v}")
  list(REMOVE_AT Firebird_HOMES ${oldest})
  list(REMOVE_AT pelmudf_firebird_versions ${oldest})
endwhile()
set(Firebird_HOMES ${pelmudf_sorted})

set(Firebird_ROOT "")
set(Firebird_VERSION "")
if(PELMUDF_FIREBIRD_ROOT)
  get_filename_component(Firebird_ROOT "${PELMUDF_FIREBIRD_ROOT}" ABSOLUTE)
  pelmudf_firebird_version_of("${Firebird_ROOT}" Firebird_VERSION)
  if(NOT Firebird_VERSION)
    message(FATAL_ERROR "PELMUDF_FIREBIRD_ROOT=${PELMUDF_FIREBIRD_ROOT} is not a Firebird 3.0 or later "
                        "(no plugins/ folder under a version-named home, nor an include/ibase.h)")
  endif()
  if(NOT Firebird_ROOT IN_LIST Firebird_HOMES)
    list(APPEND Firebird_HOMES "${Firebird_ROOT}")
  endif()
elseif(pelmudf_sorted)
  list(GET pelmudf_sorted -1 Firebird_ROOT)
  list(GET pelmudf_sorted_versions -1 Firebird_VERSION)
endif()

unset(Firebird_INCLUDE_DIR)
unset(Firebird_CLIENT_LIBRARY)
set(Firebird_UDR_DIR "")
set(Firebird_UDF_DIR "")
if(Firebird_ROOT)
  # A tree's own headers and client first; a packaged Firebird's come from firebird-dev.
  find_path(Firebird_INCLUDE_DIR ibase.h HINTS ${Firebird_ROOT}/include NO_CACHE)
  find_library(Firebird_CLIENT_LIBRARY fbclient HINTS ${Firebird_ROOT}/lib NO_CACHE)
  set(Firebird_UDR_DIR ${Firebird_ROOT}/plugins/udr)
  set(Firebird_UDF_DIR ${Firebird_ROOT}/UDF)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird
  REQUIRED_VARS Firebird_ROOT Firebird_INCLUDE_DIR Firebird_CLIENT_LIBRARY
  VERSION_VAR Firebird_VERSION)
