# pelmudf_version_resource(TARGET "description"): on Windows, gives the DLL a VERSIONINFO
# resource with the project's version, so that a server's administrator can tell which build
# a folder holds (Properties > Details, or any version reader). Elsewhere it does nothing.
function(pelmudf_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(pelmudf_rc_name ${target} OUTPUT_NAME)
  if(NOT pelmudf_rc_name)
    set(pelmudf_rc_name ${target})
  endif()
  set(pelmudf_rc_description "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()
