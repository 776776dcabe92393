# A build mode: every target of the tree, the tool that the tests run included, is compiled and
# linked with the sanitizers listed in TIVORNA_SANITIZE, e.g. -DTIVORNA_SANITIZE="address;undefined".
# A report aborts the run instead of carrying on, so no finding can pass as a success.
set(TIVORNA_SANITIZE "" CACHE STRING "Sanitizers to build every target with, e.g. address;undefined")

set(tivorna_sanitizers ${TIVORNA_SANITIZE})

# The fuzzer needs the code it explores instrumented for coverage and checked by the sanitizers.
if(TIVORNA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TIVORNA_BUILD_FUZZ needs clang (libFuzzer): configure with "
                        "-DCMAKE_CXX_COMPILER=clang++")
  endif()
  list(APPEND tivorna_sanitizers address undefined fuzzer-no-link)
endif()

if(tivorna_sanitizers)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "TIVORNA_SANITIZE needs GCC or clang")
  endif()
  list(REMOVE_DUPLICATES tivorna_sanitizers)
  list(JOIN tivorna_sanitizers "," tivorna_sanitizer_list)
  add_compile_options(-fsanitize=${tivorna_sanitizer_list} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${tivorna_sanitizer_list})
  message(STATUS "Sanitizers: ${tivorna_sanitizer_list}")
endif()
