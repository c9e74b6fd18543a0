# engine: the engine interface (platform/engine/quelmor_engine.h) implemented with Qt inside the
# application library — what the Windows host starts.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(QUELMOR_ENGINE_SOURCES
  ${_dir}/engine_entry.cpp
  ${_dir}/first_frame_watcher.cpp
  ${_dir}/host_window_messages.cpp
  ${_dir}/monitor_dpi.cpp
  ${_dir}/qt_engine.cpp
)
