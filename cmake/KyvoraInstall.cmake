# Install rules, the exported CMake package (Kyvora::kyvora), kyvora.pc, the
# SONAME, man pages of the tools and the Debian package (cpack -G DEB).
# Included at the end of the root CMakeLists.txt, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KYVORA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kyvora CACHE STRING
  "Where the CMake package files go, relative to the prefix")
# The reference decrypt component is dlopened by path only: keep it off the
# default loader path.
set(KYVORA_INSTALL_PRIVLIBDIR ${CMAKE_INSTALL_LIBDIR}/kyvora)

# ---- the library and the host stand-ins -------------------------------------
# Build-tree include paths for the build, install-relative ones for the export.
set_property(TARGET ostrel_kyvora PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(ostrel_kyvora PROPERTIES EXPORT_NAME kyvora)
add_library(Kyvora::kyvora ALIAS ostrel_kyvora)
set(KYVORA_EXPORTED ostrel_kyvora)

if(TARGET kyvora_host)
  # Installed as include/kyvora/kyvora_host.h; both <kyvora_host.h> (as the
  # tools write it) and <kyvora/kyvora_host.h> resolve.
  set_property(TARGET kyvora_host PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform/host>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kyvora>)
  set_target_properties(kyvora_host PROPERTIES EXPORT_NAME host)
  add_library(Kyvora::host ALIAS kyvora_host)
  list(APPEND KYVORA_EXPORTED kyvora_host)
endif()

if(NOT ANDROID)
  # The file name hosts open stays libostrel_kyvora.so (a link); the SONAME
  # carries the major version, the real file the full one. Android keeps the
  # plain name: the platform does not version shared libraries.
  set_target_properties(${KYVORA_EXPORTED} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

  # Installed binaries carry no path into the build tree. Debian's liblog
  # lives in the private directory /usr/lib/<arch>/android, which is not on
  # the loader's path (Debian's own android-* programs reach it the same
  # way): the library and the tools name that fixed system directory, and
  # find the library next to them relative to their own place ($ORIGIN),
  # so an installed tree still works when moved or unpacked elsewhere.
  get_filename_component(KYVORA_LOG_DIR ${KYVORA_LOG_LIB} DIRECTORY)
  file(RELATIVE_PATH _ky_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(KYVORA_LIB_INSTALL_RPATH "\$ORIGIN;${KYVORA_LOG_DIR}")
  set(KYVORA_TOOL_INSTALL_RPATH "\$ORIGIN/${_ky_bin_to_lib};${KYVORA_LOG_DIR}")
  set_target_properties(${KYVORA_EXPORTED} PROPERTIES INSTALL_RPATH "${KYVORA_LIB_INSTALL_RPATH}")
endif()

install(TARGETS ${KYVORA_EXPORTED} EXPORT KyvoraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kyvora/kyvora.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kyvora)
if(TARGET kyvora_host)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/host/kyvora_host.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kyvora)
endif()

# ---- CMake package: from the install prefix and from the build tree ---------
install(EXPORT KyvoraTargets NAMESPACE Kyvora:: FILE KyvoraTargets.cmake
  DESTINATION ${KYVORA_INSTALL_CMAKEDIR})
export(EXPORT KyvoraTargets NAMESPACE Kyvora:: FILE ${PROJECT_BINARY_DIR}/KyvoraTargets.cmake)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KyvoraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KyvoraConfig.cmake INSTALL_DESTINATION ${KYVORA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KyvoraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KyvoraConfig.cmake ${PROJECT_BINARY_DIR}/KyvoraConfigVersion.cmake
  DESTINATION ${KYVORA_INSTALL_CMAKEDIR})

# ---- pkg-config --------------------------------------------------------------
# kyvora.pc is written at install time, so that it names the prefix actually
# installed into (cmake --install --prefix, cpack). The build tree gets
# kyvora-uninstalled.pc, which pkg-config prefers when its directory is on
# PKG_CONFIG_PATH.
set(KYVORA_PC_IN ${CMAKE_CURRENT_LIST_DIR}/kyvora.pc.in)
set(KYVORA_PC_VERSION ${PROJECT_VERSION})
set(KYVORA_PC_HOST_LIBS "")
if(TARGET kyvora_host)
  set(KYVORA_PC_HOST_LIBS " -lkyvora_host")
endif()

set(KYVORA_PC_PREFIX ${PROJECT_BINARY_DIR})
set(KYVORA_PC_LIBDIR ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(KYVORA_PC_INCLUDEDIR ${PROJECT_SOURCE_DIR}/include)
set(KYVORA_PC_HOST_CFLAGS "")
if(TARGET kyvora_host)
  set(KYVORA_PC_HOST_CFLAGS " -I${PROJECT_SOURCE_DIR}/platform/host")
endif()
configure_file(${KYVORA_PC_IN} ${PROJECT_BINARY_DIR}/pkgconfig/kyvora-uninstalled.pc @ONLY)

set(KYVORA_PC_HOST_CFLAGS "")
if(TARGET kyvora_host)
  set(KYVORA_PC_HOST_CFLAGS " -I\${includedir}/kyvora")
endif()
foreach(_ky_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_ky_dir}}")
    set(_ky_pc_${_ky_dir} "${CMAKE_INSTALL_${_ky_dir}}")
  else()
    set(_ky_pc_${_ky_dir} "\${prefix}/${CMAKE_INSTALL_${_ky_dir}}")
  endif()
endforeach()
# Bracket arguments keep the ${prefix} references for pkg-config.
install(CODE "
  set(KYVORA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(KYVORA_PC_LIBDIR [==[${_ky_pc_LIBDIR}]==])
  set(KYVORA_PC_INCLUDEDIR [==[${_ky_pc_INCLUDEDIR}]==])
  set(KYVORA_PC_VERSION [==[${KYVORA_PC_VERSION}]==])
  set(KYVORA_PC_HOST_CFLAGS [==[${KYVORA_PC_HOST_CFLAGS}]==])
  set(KYVORA_PC_HOST_LIBS [==[${KYVORA_PC_HOST_LIBS}]==])
  configure_file(\"${KYVORA_PC_IN}\" \"${PROJECT_BINARY_DIR}/pkgconfig/install/kyvora.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/install/kyvora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- tools, the decrypt component, man pages, example data ------------------
# Every executable target named like its folder under tools/ is a tool.
set(KYVORA_TOOL_TARGETS "")
file(GLOB _ky_tool_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
foreach(_ky_dir ${_ky_tool_dirs})
  get_filename_component(_ky_name ${_ky_dir} NAME)
  if(TARGET ${_ky_name})
    get_target_property(_ky_type ${_ky_name} TYPE)
    if(_ky_type STREQUAL "EXECUTABLE")
      list(APPEND KYVORA_TOOL_TARGETS ${_ky_name})
    endif()
  endif()
endforeach()
if(KYVORA_TOOL_TARGETS)
  if(NOT ANDROID)
    set_target_properties(${KYVORA_TOOL_TARGETS} PROPERTIES INSTALL_RPATH "${KYVORA_TOOL_INSTALL_RPATH}")
  endif()
  install(TARGETS ${KYVORA_TOOL_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET quillet)
  install(TARGETS quillet LIBRARY DESTINATION ${KYVORA_INSTALL_PRIVLIBDIR})
endif()

# Man pages from each tool's --help (help2man), when the tools run here.
set(KYVORA_MAN_kyvora-replay "replay a recorded frame stream through libostrel_kyvora")
set(KYVORA_MAN_kyvora-config "check, encrypt and decrypt libostrel_kyvora configuration files")
set(KYVORA_MAN_kyvora-tune "tune libostrel_kyvora thresholds on labelled frame streams")
set(KYVORA_MAN_kyvora-perceive "turn images or video into kyvora-replay frame streams")
find_program(KYVORA_HELP2MAN help2man)
# Not in sanitizer builds: a tool there may stop on a report unrelated to --help.
if(KYVORA_TOOL_TARGETS AND KYVORA_HELP2MAN AND NOT CMAKE_CROSSCOMPILING AND NOT KYVORA_SANITIZE)
  set(_ky_pages "")
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  foreach(_ky_tool ${KYVORA_TOOL_TARGETS})
    set(_ky_summary "${KYVORA_MAN_${_ky_tool}}")
    if(NOT _ky_summary)
      set(_ky_summary "libostrel_kyvora host tool")
    endif()
    set(_ky_page ${PROJECT_BINARY_DIR}/man/${_ky_tool}.1)
    add_custom_command(OUTPUT ${_ky_page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${KYVORA_HELP2MAN} -DTOOL=$<TARGET_FILE:${_ky_tool}>
              -DNAME=${_ky_summary} -DVERSION=${PROJECT_VERSION} -DOUT=${_ky_page}
              -P ${CMAKE_CURRENT_LIST_DIR}/KyvoraManPage.cmake
      DEPENDS ${_ky_tool} ${CMAKE_CURRENT_LIST_DIR}/KyvoraManPage.cmake
      COMMENT "Man page ${_ky_tool}.1" VERBATIM)
    list(APPEND _ky_pages ${_ky_page})
  endforeach()
  add_custom_target(kyvora-man ALL DEPENDS ${_ky_pages})
  install(FILES ${_ky_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
elseif(KYVORA_TOOL_TARGETS AND NOT KYVORA_HELP2MAN)
  message(STATUS "help2man not found: no man pages for the tools")
endif()

if(EXISTS ${PROJECT_SOURCE_DIR}/examples/tuning/KYConfig_AC.xml)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/tuning/KYConfig_AC.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/kyvora)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/example_host.c DESTINATION ${CMAKE_INSTALL_DATADIR}/kyvora/examples)
# The record layout table the Python package checks its records against; it
# looks for it in share/kyvora beside an installed library.
if(TARGET kyvora_layout_table)
  install(FILES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/kyvora_layout.json DESTINATION ${CMAKE_INSTALL_DATADIR}/kyvora)
endif()

# ---- Debian package ------------------------------------------------------------
set(CPACK_PACKAGE_NAME kyvora)
set(CPACK_PACKAGE_VENDOR "Ostrel")
set(CPACK_PACKAGE_CONTACT "Kyvora developers <kyvora@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "best-frame picking library for camera pipelines, with host tools")
set(CPACK_PACKAGE_DESCRIPTION
  "libostrel_kyvora.so picks the best moments out of a stream of camera frames. This package holds the library, its public header, the CMake package and pkg-config file, the host stand-ins of the Android pieces (libkyvora_host.so), the host tools with their man pages and the reference decrypt component (lib/kyvora/).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Dependencies from the binaries' own needs (liblog, tinyxml2, libpng,
# OpenSSL, the C++ runtime), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The staged tree is installed with DESTDIR, so the install-time kyvora.pc
# names the package's prefix (/usr), not the staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)

# ---- Android.bp in step with this build ----------------------------------------
if(KYVORA_BUILD_TESTS)
  set(_ky_bp_sources "")
  foreach(_ky_src ${KYVORA_SOURCES})
    file(RELATIVE_PATH _ky_rel ${PROJECT_SOURCE_DIR} ${_ky_src})
    list(APPEND _ky_bp_sources ${_ky_rel})
  endforeach()
  get_directory_property(_ky_dir_options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
  get_target_property(_ky_obj_options kyvora_obj COMPILE_OPTIONS)
  set(_ky_bp_flags "")
  foreach(_ky_opt ${_ky_dir_options} ${_ky_obj_options})  # the target starts with the directory's
    # Sanitizer builds add their own options; Soong has its own switches.
    # The copy strategy is a host x86 code-generation choice, not a result.
    if(_ky_opt AND NOT _ky_opt MATCHES "sanitize|frame-pointer|memcpy-strategy|NOTFOUND")
      list(APPEND _ky_bp_flags ${_ky_opt})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _ky_bp_flags)
  get_target_property(_ky_vis kyvora_obj CXX_VISIBILITY_PRESET)
  if(_ky_vis)
    list(APPEND _ky_bp_flags -fvisibility=${_ky_vis})
  endif()
  get_target_property(_ky_inl kyvora_obj VISIBILITY_INLINES_HIDDEN)
  if(_ky_inl)
    list(APPEND _ky_bp_flags -fvisibility-inlines-hidden)
  endif()
  get_target_property(_ky_link_options ostrel_kyvora LINK_OPTIONS)
  set(_ky_bp_vs "")
  foreach(_ky_opt ${_ky_link_options})
    if(_ky_opt MATCHES "--version-script=(.*)$")
      file(RELATIVE_PATH _ky_bp_vs ${PROJECT_SOURCE_DIR} ${CMAKE_MATCH_1})
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/android-bp-expected.cmake
    "# What the CMake build compiles the library with (written at configure time).\n"
    "set(KYVORA_BP_SOURCES \"${_ky_bp_sources}\")\n"
    "set(KYVORA_BP_FLAGS \"${_ky_bp_flags}\")\n"
    "set(KYVORA_BP_VERSION_SCRIPT \"${_ky_bp_vs}\")\n"
    "set(KYVORA_BP_CXX_STANDARD \"${CMAKE_CXX_STANDARD}\")\n")
  add_test(NAME android_bp_in_step COMMAND ${CMAKE_COMMAND}
    -DEXPECTED=${PROJECT_BINARY_DIR}/android-bp-expected.cmake -P ${PROJECT_SOURCE_DIR}/cmake/CheckAndroidBp.cmake)
  find_program(KYVORA_BPFMT bpfmt)
  if(KYVORA_BPFMT)
    add_test(NAME android_bp_format COMMAND ${CMAKE_COMMAND}
      -DMODE=format -DBPFMT=${KYVORA_BPFMT} -P ${PROJECT_SOURCE_DIR}/cmake/CheckAndroidBp.cmake)
  else()
    message(STATUS "bpfmt not found (Debian package blueprint-tools): Android.bp format is not checked")
  endif()
endif()
