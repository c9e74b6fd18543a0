# platform: every platform interface (folders, file access, the store lock, data protection, the
# proxy setting, device description, package version, installer command and signature, debug
# output), with the Windows or the Linux side chosen here. Qt-free. Each interface Name comes with
# its factory platformName(), declared in the interface's header and defined on each side; a
# facility one of whose sides needs Qt lives in the shell instead (the session lock).
#   QUELMOR_PLATFORM_SOURCES         need only the C++ library and the system
#   QUELMOR_PLATFORM_CRYPTO_SOURCES  need OpenSSL as well
#   QUELMOR_PLATFORM_LIBRARIES       system libraries to link
#   QUELMOR_PLATFORM_DEFINITIONS     compile definitions for the sources above
set(_dir ${CMAKE_CURRENT_LIST_DIR})
# The certificate-table layout and publisher rules of the installer check, on both sides.
set(QUELMOR_PLATFORM_SOURCES ${_dir}/device_description.cpp ${_dir}/diagnostic_log.cpp
  ${_dir}/file_io.cpp ${_dir}/folder_names.cpp
  ${_dir}/code_signing/pe_image.cpp ${_dir}/code_signing/signature_der.cpp
  ${_dir}/code_signing/publisher_match.cpp ${_dir}/code_signing/revocation_policy.cpp
  ${_dir}/unprotect_failure.cpp)
set(QUELMOR_PLATFORM_CRYPTO_SOURCES)
set(QUELMOR_PLATFORM_DEFINITIONS)

if(WIN32)
  foreach(_file code_signature_win debug_output_win device_info_win dpapi_protection file_io_win
                file_lock_win folders_win installer_command_win installer_file_win owner_only_folder_win package_info_win
                registry_proxy_reader version_resource win_text)
    list(APPEND QUELMOR_PLATFORM_SOURCES ${_dir}/windows/${_file}.cpp)
  endforeach()
  set(QUELMOR_PLATFORM_LIBRARIES crypt32 shell32 ole32 uuid version advapi32 wintrust winhttp)
else()
  foreach(_file data_protection_linux debug_output_posix device_info_linux environment_proxy_source
                file_io_posix file_lock_posix folders_xdg installer_command_wine installer_file_posix
                package_info_linux
                secret_service_keyring)
    list(APPEND QUELMOR_PLATFORM_SOURCES ${_dir}/linux/${_file}.cpp)
  endforeach()
  # The Linux stand-ins for DPAPI (a master key and AES-GCM) and for WinVerifyTrust (our own
  # Authenticode reader of the installer's PE file).
  list(APPEND QUELMOR_PLATFORM_CRYPTO_SOURCES
    ${_dir}/linux/aes_gcm_protection.cpp
    ${_dir}/linux/master_key.cpp
    ${_dir}/linux/code_signature_openssl.cpp
    ${_dir}/code_signing/authenticode.cpp
  )
  # libsecret's headers only: the keyring loads the library when it first needs it.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
  if(NOT TARGET quelmor_libsecret_headers)
    add_library(quelmor_libsecret_headers INTERFACE)
    target_include_directories(quelmor_libsecret_headers SYSTEM INTERFACE ${LIBSECRET_INCLUDE_DIRS})
  endif()
  set(QUELMOR_PLATFORM_LIBRARIES quelmor_libsecret_headers ${CMAKE_DL_LIBS})
  # The version is defined once, in cmake/product.cmake (the top-level project() takes it).
  set(QUELMOR_PLATFORM_DEFINITIONS QUELMOR_PROJECT_VERSION="${QUELMOR_PRODUCT_VERSION}")
endif()
