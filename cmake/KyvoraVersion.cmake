# The library version is defined once, by the KYVORA_VERSION_MAJOR/MINOR/PATCH
# macros of the public header: Soong and NDK builds compile the header with no
# configure step, so the numbers cannot come from a generated file. CMake reads
# them here (before project()) into KYVORA_VERSION, which becomes the project
# version and from there the SONAME, kyvora.pc and the package version file.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../include/kyvora/kyvora.h _ky_version_lines
  REGEX "^#define KYVORA_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(_ky_part MAJOR MINOR PATCH)
  set(_ky_${_ky_part} "")
  foreach(_ky_line ${_ky_version_lines})
    if(_ky_line MATCHES "^#define KYVORA_VERSION_${_ky_part} +([0-9]+)$")
      set(_ky_${_ky_part} ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(_ky_${_ky_part} STREQUAL "")
    message(FATAL_ERROR "include/kyvora/kyvora.h: no KYVORA_VERSION_${_ky_part}")
  endif()
endforeach()
set(KYVORA_VERSION ${_ky_MAJOR}.${_ky_MINOR}.${_ky_PATCH})
unset(_ky_version_lines)
