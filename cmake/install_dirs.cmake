# Every install rule belongs to one component, named after the host whose folders it writes
# (firebird, postgresql, sqlite, cli, dev), so that `cmake --install build --component NAME`
# installs one host only.
#
# pelmudf_install_directory(DIR COMPONENT NAME) opens a run of install rules of component NAME
# that write into DIR: call it before them. It does two things at install time:
# - it makes DIR and each missing parent, rwxr-xr-x, so that the database server's own user
#   (firebird, postgres) can read and search them whatever the umask of whoever installs
#   (install() alone creates them with the umask's modes, 700 under umask 077, and the server
#   then cannot load the module);
# - it marks where the component's files start in the install's manifest, so that the record
#   written at the end of the install (install_record.cmake) knows which component wrote each
#   file, also when one run installs every component, and which folders it created.
function(pelmudf_install_directory dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  if(NOT arg_COMPONENT)
    message(FATAL_ERROR "pelmudf_install_directory(${dir}): name the COMPONENT")
  endif()
  install(CODE "set(pelmudf_directory \"${dir}\")\nset(pelmudf_component \"${arg_COMPONENT}\")"
          COMPONENT ${arg_COMPONENT})
  install(CODE [[
    list(LENGTH CMAKE_INSTALL_MANIFEST_FILES pelmudf_count)
    list(APPEND pelmudf_marks "${pelmudf_component}=${pelmudf_count}")
    if(NOT IS_ABSOLUTE "${pelmudf_directory}")
      set(pelmudf_directory "${CMAKE_INSTALL_PREFIX}/${pelmudf_directory}")
    endif()
    string(REPLACE "/" ";" pelmudf_parts "${pelmudf_directory}")
    set(pelmudf_path "$ENV{DESTDIR}")
    foreach(pelmudf_part IN LISTS pelmudf_parts)
      if(NOT pelmudf_part STREQUAL "")
        set(pelmudf_path "${pelmudf_path}/${pelmudf_part}")
        if(NOT IS_DIRECTORY "${pelmudf_path}")
          file(MAKE_DIRECTORY "${pelmudf_path}")
          file(CHMOD "${pelmudf_path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
               OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
          list(APPEND pelmudf_created "${pelmudf_component}=${pelmudf_path}")
        endif()
      endif()
    endforeach()
  ]] COMPONENT ${arg_COMPONENT})
endfunction()

# Called once, after every install rule: the last rule of each component writes the record of
# what this install wrote (install_record.cmake), which the uninstall targets read.
# `cmake --build build --target uninstall` removes every component's files,
# `--target uninstall-NAME` one component's.
function(pelmudf_install_record)
  set(records ${PROJECT_BINARY_DIR}/install-records)
  get_cmake_property(components COMPONENTS)
  list(REMOVE_ITEM components Unspecified)
  foreach(component IN LISTS components)
    install(CODE "set(pelmudf_records \"${records}\")
                  include(\"${PROJECT_SOURCE_DIR}/cmake/install_record.cmake\")"
            COMPONENT ${component})
    add_custom_target(uninstall-${component}
      COMMAND ${CMAKE_COMMAND} -DRECORDS=${records} -DCOMPONENT=${component}
              -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
      COMMENT "Removing what the last install of ${component} wrote" VERBATIM)
  endforeach()
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DRECORDS=${records} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
    COMMENT "Removing what the last install wrote" VERBATIM)
  set_property(GLOBAL PROPERTY PELMUDF_COMPONENTS "${components}")
endfunction()
