# Unity build of the project's own targets (QUELMOR_UNITY_BUILD, on in the presets that CI builds
# from clean): each target's files are compiled in batches, so the Qt, OpenSSL, GoogleTest and
# cpp-httplib headers are parsed once per batch instead of once per file. A target with a single
# file keeps its own object, so a developer's ccache still serves the many one-file test programs.
#
# A file that cannot share a batch (two files defining the same name in an anonymous namespace,
# or a file that defines a macro the next one does not expect) is named in
# QUELMOR_UNITY_BUILD_ALONE below and compiled by itself.

option(QUELMOR_UNITY_BUILD "Compile each target's files in batches (faster clean builds)" OFF)
set(QUELMOR_UNITY_BATCH_SIZE 12 CACHE STRING "Files per batch of the unity build")

# Files (relative to the project's top folder) that are compiled by themselves.
set(QUELMOR_UNITY_BUILD_ALONE
  app/storage/box_store.cpp   # lowerCase, as in box.cpp
  devbank/token_service.cpp   # isDigits, as in bank_server.cpp
  tests/storage/crash_safety_test.cpp  # numbered, as in box_test.cpp
  tests/platform/code_signing/revocation_policy_test.cpp  # Case, as in installer_signature_test.cpp
)
set(QUELMOR_UNITY_TOP ${CMAKE_CURRENT_LIST_DIR}/..)

# quelmor_unity_build(DIR): turns the unity build on for every target with more than one C or C++
# file defined in DIR and the folders below it.
function(quelmor_unity_build dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|cxx)$")
    list(LENGTH sources count)
    if(count GREATER 1)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                                 UNITY_BUILD_BATCH_SIZE ${QUELMOR_UNITY_BATCH_SIZE})
      # A batch includes its .cpp files, so GCC takes a lambda that captures an anonymous-namespace
      # type for one in a header, seen by many files; here each file is still compiled once.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
      endif()
      foreach(alone IN LISTS QUELMOR_UNITY_BUILD_ALONE)
        set_source_files_properties(${QUELMOR_UNITY_TOP}/${alone} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endforeach()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quelmor_unity_build(${subdir})
  endforeach()
endfunction()
