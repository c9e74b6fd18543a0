# protocol: what the program and the token service agree on — the signature, the envelopes, the
# code generator, the models and the record, the shared secrets, the environment file and the
# proxy rules. Qt-free.
#   QUELMOR_PROTOCOL_SOURCES         need only the C++ library and the layers below
#   QUELMOR_PROTOCOL_CRYPTO_SOURCES  need OpenSSL as well
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_PROTOCOL_SOURCES
  ${_dir}/config/asset_loader.cpp
  ${_dir}/config/dot_env.cpp
  ${_dir}/config/env.cpp
  ${_dir}/model/login_body.cpp
  ${_dir}/model/user.cpp
  ${_dir}/proxy/proxy_helper.cpp
  ${_dir}/proxy/windows_proxy_helper.cpp
)
set(QUELMOR_PROTOCOL_CRYPTO_SOURCES
  ${_dir}/model/api_response.cpp
  ${_dir}/model/boxes.cpp
  ${_dir}/model/enc_api_model.cpp
  ${_dir}/model/otp_answer.cpp
  ${_dir}/services/database_services.cpp
  ${_dir}/services/encryption_service.cpp
  ${_dir}/services/hashing.cpp
  ${_dir}/services/message_signer.cpp
  ${_dir}/services/shared_secrets.cpp
  ${_dir}/services/totp_services.cpp
)
