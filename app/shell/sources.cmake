# shell: the program's frame around the screens, on Qt — the process-wide service registry, the
# route table, the clipboard, the portal addresses, and the platform pieces that need Qt
# (application lifecycle, session lock, application closer, URL launcher), with the session lock's
# Windows or Linux side chosen here.
#   QUELMOR_SHELL_SOURCES            the layer's files for this platform
#   QUELMOR_SHELL_LIBRARIES          what they link besides Qt Core, Gui, Widgets and Network
#   QUELMOR_SHELL_QT_FREE_SOURCES    the part of them that needs no Qt (the Windows session lock),
#   QUELMOR_SHELL_QT_FREE_LIBRARIES  which the Qt-free Windows build tests with the platform layer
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
if(WIN32)
  # The session lock on Windows: the session's notifications to a message-only window.
  set(QUELMOR_SHELL_QT_FREE_SOURCES ${_dir}/platform/windows/session_lock_wts.cpp)
  set(QUELMOR_SHELL_QT_FREE_LIBRARIES wtsapi32 user32)
  list(APPEND QUELMOR_SHELL_SOURCES ${QUELMOR_SHELL_QT_FREE_SOURCES})
  set(QUELMOR_SHELL_LIBRARIES ${QUELMOR_SHELL_QT_FREE_LIBRARIES})
else()
  # The session lock on Linux: the desktop's screensaver on the session bus.
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  set(QUELMOR_SHELL_QT_FREE_SOURCES)
  set(QUELMOR_SHELL_QT_FREE_LIBRARIES)
  list(APPEND QUELMOR_SHELL_SOURCES ${_dir}/platform/linux/session_lock_dbus.cpp)
  set(QUELMOR_SHELL_LIBRARIES Qt6::DBus)
endif()
