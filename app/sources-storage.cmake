# The token record store (Qt-free, in quelmor_core): the box file format, the record and its
# adapters, the protected key file, and the platform layer beneath them (folders, file access,
# the store lock and data protection).

target_sources(quelmor_core PRIVATE
  core/model/boxes.cpp
  core/model/user.cpp
  core/services/database_services.cpp
  storage/box.cpp
  storage/box_cipher.cpp
  storage/box_frame.cpp
  storage/box_index.cpp
  storage/box_store.cpp
  storage/key_file_text.cpp
  storage/protected_key_file.cpp
  storage/value_codec.cpp
  platform/folder_names.cpp
)

if(WIN32)
  target_sources(quelmor_core PRIVATE
    platform/windows/debug_output_win.cpp
    platform/windows/dpapi_protection.cpp
    platform/windows/file_io_win.cpp
    platform/windows/file_lock_win.cpp
    platform/windows/folders_win.cpp
    platform/windows/win_text.cpp
  )
  target_link_libraries(quelmor_core PUBLIC crypt32 shell32 ole32 uuid version)
else()
  # Linux stand-in: XDG folders, POSIX files, and a master key in the Secret Service or a private
  # file.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  target_sources(quelmor_core PRIVATE
    platform/linux/aes_gcm_protection.cpp
    platform/linux/data_protection_linux.cpp
    platform/linux/debug_output_posix.cpp
    platform/linux/file_io_posix.cpp
    platform/linux/file_lock_posix.cpp
    platform/linux/folders_xdg.cpp
    platform/linux/master_key.cpp
    platform/linux/secret_service_keyring.cpp
  )
  target_link_libraries(quelmor_core PRIVATE PkgConfig::LIBSECRET)
endif()
