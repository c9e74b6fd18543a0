# base: what every layer uses — bytes, hex, Base64 and SHA-256 helpers, little-endian coding,
# dates and times, the self-wiping buffer for secrets. Qt-free.
#   QUELMOR_BASE_SOURCES         need only the C++ library
#   QUELMOR_BASE_CRYPTO_SOURCES  need OpenSSL or zlib as well
set(QUELMOR_BASE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/date_time.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/secure_buffer.cpp)
set(QUELMOR_BASE_CRYPTO_SOURCES ${CMAKE_CURRENT_LIST_DIR}/crypto_bytes.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/openssl_start.cpp)
