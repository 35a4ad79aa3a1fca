# Runs at the end of `cmake --install`: writes, for each component this install wrote, the
# record the uninstall targets read, pelmudf_records/NAME.txt:
#   destdir <the DESTDIR of this install, maybe empty>
#   dir <folder this install created, DESTDIR included>
#   file <SHA-256 of the content written> <path, DESTDIR included>
#   link <what the link points to> <path, DESTDIR included>
# A component's record replaces the one of its previous install; an install of every
# component replaces all of them. Which component wrote a file comes from the marks that
# pelmudf_install_directory() leaves in the manifest.
if(pelmudf_recorded)
  return()  # one record per install run, written by the first component's last rule
endif()
set(pelmudf_recorded TRUE)

set(pelmudf_destdir "$ENV{DESTDIR}")
file(MAKE_DIRECTORY "${pelmudf_records}")
if(NOT CMAKE_INSTALL_COMPONENT)
  file(GLOB pelmudf_old "${pelmudf_records}/*.txt")
  if(pelmudf_old)
    file(REMOVE ${pelmudf_old})
  endif()
else()
  file(REMOVE "${pelmudf_records}/${CMAKE_INSTALL_COMPONENT}.txt")
endif()

set(pelmudf_index 0)
set(pelmudf_owner Unspecified)
set(pelmudf_components "")
foreach(pelmudf_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  foreach(pelmudf_mark IN LISTS pelmudf_marks)
    string(REGEX MATCH "^(.*)=([0-9]+)$" _ "${pelmudf_mark}")
    if(CMAKE_MATCH_2 LESS_EQUAL pelmudf_index)
      set(pelmudf_owner "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(CMAKE_INSTALL_COMPONENT)
    set(pelmudf_owner "${CMAKE_INSTALL_COMPONENT}")  # a run of one component writes only it
  endif()
  set(pelmudf_path "${pelmudf_destdir}${pelmudf_file}")
  if(IS_SYMLINK "${pelmudf_path}")
    file(READ_SYMLINK "${pelmudf_path}" pelmudf_target)
    string(APPEND pelmudf_lines_${pelmudf_owner} "link ${pelmudf_target} ${pelmudf_path}\n")
  else()
    file(SHA256 "${pelmudf_path}" pelmudf_hash)
    string(APPEND pelmudf_lines_${pelmudf_owner} "file ${pelmudf_hash} ${pelmudf_path}\n")
  endif()
  list(APPEND pelmudf_components ${pelmudf_owner})
  math(EXPR pelmudf_index "${pelmudf_index} + 1")
endforeach()
foreach(pelmudf_dir IN LISTS pelmudf_created)
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${pelmudf_dir}")
  string(APPEND pelmudf_lines_${CMAKE_MATCH_1} "dir ${CMAKE_MATCH_2}\n")
  list(APPEND pelmudf_components ${CMAKE_MATCH_1})
endforeach()
list(REMOVE_DUPLICATES pelmudf_components)
foreach(pelmudf_component IN LISTS pelmudf_components)
  file(WRITE "${pelmudf_records}/${pelmudf_component}.txt"
       "destdir ${pelmudf_destdir}\n${pelmudf_lines_${pelmudf_component}}")
endforeach()
message(STATUS "Recorded for uninstall: ${pelmudf_components} in ${pelmudf_records}")
