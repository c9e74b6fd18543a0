#pragma once
// What the engine reads from the host's top-level window messages. The application's root widget
// is a child of the host's window, so Qt never sees that window minimised or restored.

#include <optional>

#include "platform/engine/quelmor_engine.h"

namespace quelmor::engine {

// For a size message (WM_SIZE): whether the window is now minimised; otherwise nothing.
std::optional<bool> minimisedStateOf(const QuelmorWindowMessage& message);

}  // namespace quelmor::engine
