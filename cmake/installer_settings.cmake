# Build settings of the update check, shared by the Linux build and the Windows program build.

include(${CMAKE_CURRENT_LIST_DIR}/product.cmake)

# The publisher whose signature an installer must carry (by default the product's publisher). A
# build setting, not a file the user's account could change; the development bank issues its
# code-signing certificate to this name.
set(QUELMOR_INSTALLER_PUBLISHER "${QUELMOR_PUBLISHER}" CACHE STRING
    "Common name of the certificate that must sign a downloaded installer")
if(QUELMOR_INSTALLER_PUBLISHER STREQUAL "")
  message(FATAL_ERROR "QUELMOR_INSTALLER_PUBLISHER must name the installer's publisher")
endif()
# Pins the publisher's certificate: SHA-256 of its SubjectPublicKeyInfo (64 hex digits), a list so
# that the next key can be added before the certificate is renewed. When set, no other key passes.
set(QUELMOR_INSTALLER_KEY_PINS "" CACHE STRING
    "SHA-256 of the public keys an installer's signer may have (a list; empty: any key)")
foreach(_pin IN LISTS QUELMOR_INSTALLER_KEY_PINS)
  if(NOT _pin MATCHES "^[0-9A-Fa-f]+$" OR NOT _pin MATCHES "^................................................................$")
    message(FATAL_ERROR "QUELMOR_INSTALLER_KEY_PINS: \"${_pin}\" is not 64 hexadecimal digits")
  endif()
endforeach()
# The largest installer download accepted (refused by Content-Length and while it streams).
set(QUELMOR_MAX_INSTALLER_BYTES 268435456 CACHE STRING "Largest installer download, in bytes")
if(NOT QUELMOR_MAX_INSTALLER_BYTES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "QUELMOR_MAX_INSTALLER_BYTES must be a positive number of bytes")
endif()
