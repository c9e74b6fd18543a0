# The Qt layers of the application library, bottom up: shell <- transport <- reusables <- client
# <- application <- engine. Included by the Linux build and the Windows cross build, so the
# library's files are listed once. Sets QUELMOR_APP_SOURCES and QUELMOR_APP_LIBRARIES.
include(${CMAKE_CURRENT_LIST_DIR}/shell/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/transport/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/reusables/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/client/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/application/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/engine/sources.cmake)
set(QUELMOR_APP_SOURCES
  ${QUELMOR_SHELL_SOURCES}
  ${QUELMOR_TRANSPORT_SOURCES}
  ${QUELMOR_REUSABLES_SOURCES}
  ${QUELMOR_CLIENT_SOURCES}
  ${QUELMOR_APPLICATION_SOURCES}
  ${QUELMOR_ENGINE_SOURCES}
)
set(QUELMOR_APP_LIBRARIES ${QUELMOR_SHELL_LIBRARIES})
