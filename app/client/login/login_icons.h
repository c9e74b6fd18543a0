#pragma once
// The login screen's icons, drawn in code: the menu button's three bars, the launch arrow of the
// portal entries, the three dots of "More", the refresh arrow of "Reactivate" and the chevron of
// an expandable entry.

#include <QColor>
#include <QIcon>

namespace quelmor::login {

QIcon menuIcon(const QColor& colour);
QIcon launchIcon(const QColor& colour);
QIcon moreIcon(const QColor& colour);
QIcon refreshIcon(const QColor& colour);
// Pointing down when collapsed, up when expanded.
QIcon chevronIcon(const QColor& colour, bool expanded);

}  // namespace quelmor::login
