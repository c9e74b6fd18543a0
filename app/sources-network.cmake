# The HTTP clients (pinned and plain), the service exchange and the download of the app library.
target_sources(app PRIVATE
  core/network/http_client.cpp
  core/network/http_client.h
  core/network/service_exchange.cpp
  core/network/service_exchange.h
  core/services/ssl_pinning.cpp
  core/services/ssl_pinning.h
)
