# qt: the Qt side of the protocol layer — the pinned and plain HTTP clients, the service exchange
# every flow runs, the service registry, the route table, the clipboard, the portal links, and the
# platform pieces that need Qt (application lifecycle and session lock, URL launcher).
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_QT_SOURCES
  ${_dir}/locator/locator.cpp
  ${_dir}/model/redirct_uri.cpp
  ${_dir}/network/http_client.cpp
  ${_dir}/network/proxy_aware_http_overrides.cpp
  ${_dir}/network/service_exchange.cpp
  ${_dir}/network/ssl_pinning.cpp
  ${_dir}/platform/app_lifecycle.cpp
  ${_dir}/platform/application_closer.cpp
  ${_dir}/platform/desktop_url_launcher.cpp
  ${_dir}/routes/app_router.cpp
  ${_dir}/routes/route_path.cpp
  ${_dir}/services/copy_service.cpp
)
set(QUELMOR_QT_LIBRARIES)
if(NOT WIN32)
  # The session lock on Linux: the desktop's screensaver on the session bus.
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  list(APPEND QUELMOR_QT_SOURCES ${_dir}/platform/session_lock_dbus.cpp)
  list(APPEND QUELMOR_QT_LIBRARIES Qt6::DBus)
endif()
