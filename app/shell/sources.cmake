# shell: the program's frame around the screens, on Qt — the process-wide service registry, the
# route table, the clipboard, the portal addresses, and the platform pieces that need Qt
# (application lifecycle and session lock, application closer, URL launcher).
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_SHELL_SOURCES
  ${_dir}/locator/locator.cpp
  ${_dir}/model/redirct_uri.cpp
  ${_dir}/platform/app_lifecycle.cpp
  ${_dir}/platform/application_closer.cpp
  ${_dir}/platform/desktop_url_launcher.cpp
  ${_dir}/routes/app_router.cpp
  ${_dir}/routes/route_path.cpp
  ${_dir}/services/copy_service.cpp
)
set(QUELMOR_SHELL_LIBRARIES)
if(NOT WIN32)
  # The session lock on Linux: the desktop's screensaver on the session bus.
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  list(APPEND QUELMOR_SHELL_SOURCES ${_dir}/platform/session_lock_dbus.cpp)
  list(APPEND QUELMOR_SHELL_LIBRARIES Qt6::DBus)
endif()
