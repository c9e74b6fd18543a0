#pragma once
// "Close the application", as the host that runs it understands it. The Linux host runs Qt's
// event loop, which ends when its top-level window closes. The Windows host owns the top-level
// window and its own message loop, so its engine installs a closer that asks the host's
// window-control channel to close that window.

#include <functional>

namespace quelmor {

using ApplicationCloser = std::function<void()>;

// Replaces how the application closes; an empty closer restores the default (close Qt's
// top-level windows and end Qt's event loop).
void setApplicationCloser(ApplicationCloser closer);

// Closes the application the current way.
void closeApplication();

}  // namespace quelmor
