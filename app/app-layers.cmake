# The Qt layers of the application library, bottom up: qt <- reusables <- client <- application
# (app.cpp, main.cpp) <- engine. Included by the Linux build and the Windows cross build, so the
# library's files are listed once. Sets QUELMOR_APP_SOURCES and QUELMOR_QT_LIBRARIES.
include(${CMAKE_CURRENT_LIST_DIR}/qt/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/reusables/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/client/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/engine/sources.cmake)
set(QUELMOR_APP_SOURCES
  ${QUELMOR_QT_SOURCES}
  ${QUELMOR_REUSABLES_SOURCES}
  ${QUELMOR_CLIENT_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${QUELMOR_ENGINE_SOURCES}
)
