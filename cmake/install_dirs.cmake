# Folders that an install creates must be readable and searchable by the database server's own
# user (firebird, postgres), whatever the umask of whoever installs: install() alone creates
# missing folders with the umask's modes (700 under umask 077), and the server then cannot load
# the module. pelmudf_install_directory(DIR) makes DIR and each missing parent first, rwxr-xr-x.
function(pelmudf_install_directory dir)
  install(CODE "set(pelmudf_directory \"${dir}\")")
  install(CODE [[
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
        endif()
      endif()
    endforeach()
  ]])
endfunction()
