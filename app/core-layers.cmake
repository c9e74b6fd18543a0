# The four Qt-free layers, bottom up: base <- platform <- storage <- protocol. Included by the
# application build, the Windows cross build and the fuzz build, so each layer's files are listed
# once. QUELMOR_CORE_SOURCES needs only the C++ library and the system; QUELMOR_CORE_CRYPTO_SOURCES
# needs OpenSSL and zlib as well (the Windows cross build has neither).
include(${CMAKE_CURRENT_LIST_DIR}/base/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/platform/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/storage/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/protocol/sources.cmake)
set(QUELMOR_CORE_SOURCES ${QUELMOR_BASE_SOURCES} ${QUELMOR_PLATFORM_SOURCES}
                         ${QUELMOR_STORAGE_SOURCES} ${QUELMOR_PROTOCOL_SOURCES})
set(QUELMOR_CORE_CRYPTO_SOURCES ${QUELMOR_BASE_CRYPTO_SOURCES} ${QUELMOR_PLATFORM_CRYPTO_SOURCES}
                                ${QUELMOR_STORAGE_CRYPTO_SOURCES} ${QUELMOR_PROTOCOL_CRYPTO_SOURCES})
