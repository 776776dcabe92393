# Warnings and the floating-point contract, applied per target.
option(TIVORNA_WERROR "Treat compiler warnings as errors" OFF)

function(tivorna_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(TIVORNA_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Every product and sum of the transform is rounded on its own: a fused multiply-add would
# change the last bit of results that callers compare exactly.
function(tivorna_exact_arithmetic target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  endif()
endfunction()
