# Updates: the installer's signature check (Qt-free, in quelmor_core) and the update screen.

# The publisher whose signature an installer must carry. A build setting, not a file the user's
# account could change; the development bank issues its code-signing certificate to this name.
set(QUELMOR_INSTALLER_PUBLISHER "Norvane" CACHE STRING
    "Common name of the certificate that must sign a downloaded installer")

target_sources(quelmor_core PRIVATE
  platform/code_signing/pe_image.cpp
  platform/code_signing/authenticode.cpp
)
if(WIN32)
  target_sources(quelmor_core PRIVATE platform/windows/installer_command_win.cpp)
else()
  target_sources(quelmor_core PRIVATE
    platform/linux/code_signature_openssl.cpp
    platform/linux/installer_command_wine.cpp
  )
endif()

if(QUELMOR_BUILD_GUI)
  target_sources(app PRIVATE
    client/app_update/app_update_screen.cpp
    client/app_update/installer_publisher.cpp
    client/app_update/installer_update_cubit.cpp
    client/app_update/installer_update_state.h
    reusables/snack_bar.cpp
  )
  set_source_files_properties(client/app_update/installer_publisher.cpp PROPERTIES
    COMPILE_DEFINITIONS "QUELMOR_INSTALLER_PUBLISHER=\"${QUELMOR_INSTALLER_PUBLISHER}\"")
endif()
