#pragma once
// The client layer's half of the route table: which screen each route shows. The root view
// registers these once before it attaches the router; tests that make their own router do the
// same.

namespace quelmor {

class AppRouter;

// Sets the screen builder of every route whose screen exists.
void registerRouteScreens(AppRouter& router);

}  // namespace quelmor
