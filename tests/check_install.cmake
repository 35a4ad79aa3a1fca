# Installs the build tree into a staging directory and checks that the module and its SQL
# scripts land together in the UDF directory, where Firebird looks for them, and the UDR
# module with its scripts in the UDR engine's folder.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
function(expect_installed dir)
  if(NOT IS_ABSOLUTE ${dir})
    set(dir ${PREFIX}/${dir})
  endif()
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS ${STAGE}${dir}/${name})
      message(FATAL_ERROR "${name} is not installed in ${dir}")
    endif()
  endforeach()
endfunction()
expect_installed(${UDF_DIR} PelmUdf.so PelmUdf.sql PelmUdf-delfile.sql PelmUdf-drop.sql
                 PelmUdf-rebuild-indexes.sql)
if(UDR_DIR)
  expect_installed(${UDR_DIR} libpelmudf_udr.so PelmUdf-udr.sql PelmUdf-udr-utf8.sql
                   PelmUdf-udr-delfile.sql PelmUdf-drop.sql PelmUdf-rebuild-indexes.sql)
endif()
if(SQLITE_DIR)
  expect_installed(${SQLITE_DIR} pelmudf.so)
endif()
if(PG_PKGLIBDIR)
  expect_installed(${PG_PKGLIBDIR} pelmudf.so)
  expect_installed(${PG_SHAREDIR}/extension pelmudf.control pelmudf--1.0.sql)
endif()
file(REMOVE_RECURSE ${STAGE})
message(STATUS "installed into ${UDF_DIR}")
