# storage: the record store (box files: frames, cipher, index, compaction, lock), the value
# encoding and the protected key file. Qt-free.
#   QUELMOR_STORAGE_SOURCES         need only the C++ library and the platform layer
#   QUELMOR_STORAGE_CRYPTO_SOURCES  need OpenSSL or zlib as well
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_STORAGE_SOURCES
  ${_dir}/box_reporter.cpp
  ${_dir}/kept_aside.cpp
  ${_dir}/key_file_text.cpp
  ${_dir}/protected_key_file.cpp
  ${_dir}/value_codec.cpp
)
set(QUELMOR_STORAGE_CRYPTO_SOURCES
  ${_dir}/box.cpp
  ${_dir}/box_cipher.cpp
  ${_dir}/box_frame.cpp
  ${_dir}/box_index.cpp
  ${_dir}/box_store.cpp
)
