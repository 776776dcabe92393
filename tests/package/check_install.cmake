# Installs the build tree into a fresh prefix and checks what landed there: the tool runs, the
# manual page, header, CMake package and pkg-config file are in place, and nothing private went
# along. Run with -DBUILD_DIR= -DPREFIX= -DCONFIG= -DBINDIR= -DLIBDIR= -DINCLUDEDIR= -DMANDIR=
# -DVERSION= -DSTALE_DIR= (a folder of earlier consumer builds, cleared too), and where the
# Python module was built, -DPYTHON= -DPYTHON_DIR= -DPYTHON_MODULE= (its folder below the prefix
# and its file name).
file(REMOVE_RECURSE "${PREFIX}" "${STALE_DIR}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(problems "")
foreach(file
    ${BINDIR}/tivorna
    ${INCLUDEDIR}/spectral/spectral.h
    ${LIBDIR}/cmake/spectral/spectralConfig.cmake
    ${LIBDIR}/cmake/spectral/spectralConfigVersion.cmake
    ${LIBDIR}/cmake/spectral/spectralTargets.cmake
    ${LIBDIR}/pkgconfig/spectral.pc
    ${MANDIR}/man1/tivorna.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    string(APPEND problems "  missing: ${file}\n")
  endif()
endforeach()

file(GLOB_RECURSE headers RELATIVE "${PREFIX}/${INCLUDEDIR}" "${PREFIX}/${INCLUDEDIR}/*")
list(SORT headers)
set(public_headers spectral/basics.h spectral/blocks.h spectral/fast.h spectral/memory.h
  spectral/plan_image.h spectral/radix2.h spectral/spectral.h spectral/threads.h)
if(NOT headers STREQUAL public_headers)
  string(APPEND problems "  the headers installed are [${headers}], not the public ones [${public_headers}]\n")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
foreach(file IN LISTS installed)
  if(file MATCHES "tivorna_core|spectral_reference|_tests")
    string(APPEND problems "  installed but internal: ${file}\n")
  endif()
endforeach()

if(EXISTS "${PREFIX}/${BINDIR}/tivorna")
  execute_process(COMMAND "${PREFIX}/${BINDIR}/tivorna"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "2" OR NOT out STREQUAL "usage: tivorna.exe clean_speech.raw h.raw out.raw\n")
    string(APPEND problems "  the installed tool without arguments gave status ${status}, output [${out}], errors [${err}]\n")
  endif()
endif()

if(PYTHON_MODULE)
  file(GLOB python_files RELATIVE "${PREFIX}/${PYTHON_DIR}" "${PREFIX}/${PYTHON_DIR}/*")
  if(NOT python_files STREQUAL PYTHON_MODULE)
    string(APPEND problems "  ${PYTHON_DIR} holds [${python_files}], not ${PYTHON_MODULE} alone\n")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${PREFIX}/${PYTHON_DIR}"
      "${PYTHON}" -c "import tivorna; print(tivorna.__file__, end='')"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${PREFIX}/${PYTHON_DIR}/${PYTHON_MODULE}")
    string(APPEND problems "  import tivorna from the prefix gave status ${status}, [${out}], errors [${err}]\n")
  endif()
endif()

set(page "${PREFIX}/${MANDIR}/man1/tivorna.1")
if(EXISTS "${page}")
  file(STRINGS "${page}" title REGEX "^\\.TH ")
  if(NOT title MATCHES "^\\.TH TIVORNA 1 .*\"tivorna ${VERSION}\"")
    string(APPEND problems "  the manual page's title line is [${title}]\n")
  endif()
  find_program(GROFF groff)
  if(GROFF)
    execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${page}"
      RESULT_VARIABLE status ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      string(APPEND problems "  groff finds fault with the manual page: ${warnings}\n")
    endif()
  endif()
endif()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "the installed tree in ${PREFIX} is wrong:\n${problems}")
endif()
message(STATUS "installed into ${PREFIX}")
