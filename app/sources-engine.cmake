# The engine interface (platform/engine/quelmor_engine.h) implemented with Qt, inside the
# application library: what the Windows host starts.
target_sources(app PRIVATE
  engine/engine_entry.cpp
  engine/first_frame_watcher.cpp
  engine/qt_engine.cpp
)
target_compile_definitions(app PRIVATE QUELMOR_ENGINE_IMPLEMENTATION)
