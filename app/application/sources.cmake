# application: the entry that starts the program in order (main), the root view (app) and the
# set-up of the service registry.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_APPLICATION_SOURCES
  ${_dir}/app.cpp
  ${_dir}/diagnostic_logging.cpp
  ${_dir}/locator_setup.cpp
  ${_dir}/main.cpp
)
