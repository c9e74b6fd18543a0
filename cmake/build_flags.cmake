# Compiler flags of the project's own targets (third-party headers come in as system headers and
# are not held to them).
#
# QUELMOR_WERROR (on in the developer and sanitizer presets, which CI builds) turns every warning
# of our own code into an error. Release builds are hardened: stack protector, fortified C
# library calls, full RELRO, and the application library exports only what the executable uses.

option(QUELMOR_WERROR "Treat warnings in the project's own code as errors" OFF)

set(QUELMOR_WARNING_FLAGS -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor
                          -Woverloaded-virtual)

# Adds the strict warnings (and -Werror when asked) to one of our targets.
function(quelmor_strict_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QUELMOR_WARNING_FLAGS}>)
    if(QUELMOR_WERROR)
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
    endif()
  endif()
endfunction()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  if(NOT WIN32)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
  endif()
endif()

# Hidden symbols need every test and benchmark to reach the library through exported names only,
# so they are for shipping builds: Release with tests and benchmarks off.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUELMOR_BUILD_TESTS AND NOT QUELMOR_BUILD_BENCHMARKS)
  set(QUELMOR_HIDE_SYMBOLS ON)
else()
  set(QUELMOR_HIDE_SYMBOLS OFF)
endif()
