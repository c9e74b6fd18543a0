# transport: the way to the token service — the pinned and plain HTTP clients, the certificate
# pinning, the system-proxy override and the service exchange every flow runs.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_TRANSPORT_SOURCES
  ${_dir}/http_client.cpp
  ${_dir}/network_limits.cpp
  ${_dir}/reply_watch.cpp
  ${_dir}/proxy_aware_http_overrides.cpp
  ${_dir}/service_address.cpp
  ${_dir}/service_exchange.cpp
  ${_dir}/ssl_pinning.cpp
)
# The limits of every exchange and download (build settings).
set_source_files_properties(${_dir}/network_limits.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUELMOR_NET_IDLE_SECONDS=${QUELMOR_NET_IDLE_SECONDS};QUELMOR_NET_EXCHANGE_SECONDS=${QUELMOR_NET_EXCHANGE_SECONDS};QUELMOR_MAX_ANSWER_BYTES=${QUELMOR_MAX_ANSWER_BYTES}")
