# Install rules: the tool, its manual page, and the library with its headers, a CMake package
# (find_package(spectral)) and a pkg-config file. Every destination is relative to the prefix,
# so `cmake --install build --prefix P` may choose another prefix than the one configured.
include(CMakePackageConfigHelpers)

set(TIVORNA_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/spectral)
set(TIVORNA_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET tivorna)
  # A shared spectral must be found by the installed tool wherever the prefix ends up.
  get_target_property(tivorna_spectral_type spectral TYPE)
  if(tivorna_spectral_type STREQUAL "SHARED_LIBRARY" AND NOT APPLE AND NOT WIN32)
    file(RELATIVE_PATH tivorna_bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR}
         /prefix/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(tivorna PROPERTIES INSTALL_RPATH "$ORIGIN/${tivorna_bin_to_lib}")
  endif()
  install(TARGETS tivorna
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tivorna_runtime)
  # Made at build time (tool/CMakeLists.txt) from the option table.
  install(FILES ${PROJECT_BINARY_DIR}/man/tivorna.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tivorna_runtime)
endif()
install(TARGETS spectral spectral_memory EXPORT spectralTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tivorna_runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tivorna_runtime
          NAMELINK_COMPONENT tivorna_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tivorna_development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The public headers, spectral.h and one a part; the headers under spectral/src stay with the
# sources.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/spectral/include/spectral
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT tivorna_development
  FILES_MATCHING PATTERN "*.h")

install(EXPORT spectralTargets
  NAMESPACE spectral::
  DESTINATION ${TIVORNA_PACKAGE_DIR} COMPONENT tivorna_development)
set(TIVORNA_LICENSE_FILE ${CMAKE_INSTALL_DOCDIR}/LICENSE)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT tivorna_development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/spectralConfig.cmake.in
  ${PROJECT_BINARY_DIR}/spectralConfig.cmake
  INSTALL_DESTINATION ${TIVORNA_PACKAGE_DIR}
  PATH_VARS TIVORNA_LICENSE_FILE)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/spectralConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/spectralConfig.cmake
  ${PROJECT_BINARY_DIR}/spectralConfigVersion.cmake
  DESTINATION ${TIVORNA_PACKAGE_DIR} COMPONENT tivorna_development)

# The pkg-config file finds the prefix from its own place, so it stays right under --prefix.
# A directory given as an absolute path is written as it is.
file(RELATIVE_PATH TIVORNA_PC_TO_PREFIX /prefix/${TIVORNA_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" TIVORNA_PC_TO_PREFIX "${TIVORNA_PC_TO_PREFIX}")
set(TIVORNA_PC_PREFIX "\${pcfiledir}/${TIVORNA_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TIVORNA_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TIVORNA_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/spectral.pc.in ${PROJECT_BINARY_DIR}/spectral.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/spectral.pc
  DESTINATION ${TIVORNA_PKGCONFIG_DIR} COMPONENT tivorna_development)
