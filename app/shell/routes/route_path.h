#pragma once
// The path of a route inside the router (never shown to the user): "/" for the initial route,
// otherwise "/" and the name in lower case with "-" before every capital letter but the first
// (SetPinRoute gives "/set-pin-route").

#include <QString>

namespace quelmor {

QString routePath(const QString& routeName, bool initial);

}  // namespace quelmor
