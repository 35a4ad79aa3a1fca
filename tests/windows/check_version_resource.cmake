# The DLL carries a VERSIONINFO resource naming the project's version: its strings are UTF-16,
# so the check looks for "ProductVersion" and "FileVersion", each followed by VERSION.
# Usage: cmake -DDLL=PelmUdf.dll -DVERSION=1.0.0 -P check_version_resource.cmake
file(READ "${DLL}" dll HEX)
function(utf16_hex text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()
utf16_hex("${VERSION}" version)
foreach(key ProductVersion FileVersion)
  utf16_hex("${key}" name)
  # The key, its terminating NUL and padding to a 4-byte boundary, then the value.
  if(NOT dll MATCHES "${name}0000(0000)?${version}0000")
    message(FATAL_ERROR "${DLL} has no VERSIONINFO ${key} ${VERSION}")
  endif()
endforeach()
message(STATUS "${DLL}: version ${VERSION}")
