# The parts a machine may lack: a host's module (it needs that host's development files) and
# the tests (GoogleTest, and each built host's own tools). Each is an option that is ON, OFF or
# AUTO (the default): AUTO builds the part when what it needs is found, and leaves it out
# otherwise, which configure says at its end. ON fails the configuration when something is
# missing, so that a build that must have a part (CI) never goes without it unnoticed.
#
# pelmudf_optional_part(NAME "what it is" FOUND "what it needs"): after it, NAME is ON or OFF
# as a plain variable (the cache keeps the choice, AUTO included, for the next configure).
macro(pelmudf_optional_part name what found needs)
  set(${name} AUTO CACHE STRING "Build ${what}: ON, OFF or AUTO (when ${needs} is found)")
  set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
  if("$CACHE{${name}}" STREQUAL "AUTO")
    if(${found})
      set(${name} ON)
    else()
      set(${name} OFF)
      set_property(GLOBAL APPEND PROPERTY PELMUDF_LEFT_OUT "${what} (needs ${needs})")
    endif()
  elseif("$CACHE{${name}}")
    set(${name} ON)
  else()
    set(${name} OFF)
  endif()
  if(${name})
    set_property(GLOBAL APPEND PROPERTY PELMUDF_BUILT "${what}")
  endif()
endmacro()

# Says what is built and what was left out for want of something; called last.
function(pelmudf_report_parts)
  get_property(built GLOBAL PROPERTY PELMUDF_BUILT)
  get_property(left_out GLOBAL PROPERTY PELMUDF_LEFT_OUT)
  list(JOIN built ", " built)
  message(STATUS "PelmUdf ${PROJECT_VERSION}: building ${built}")
  foreach(part IN LISTS left_out)
    message(STATUS "PelmUdf: left out ${part}")
  endforeach()
endfunction()
