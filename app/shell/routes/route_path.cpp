#include "shell/routes/route_path.h"

namespace quelmor {

QString routePath(const QString& routeName, bool initial) {
  if (initial) return QStringLiteral("/");
  QString path = QStringLiteral("/");
  for (qsizetype i = 0; i < routeName.size(); ++i) {
    const QChar c = routeName.at(i);
    if (c.isUpper()) {
      if (i > 0) path += QLatin1Char('-');
      path += c.toLower();
    } else {
      path += c;
    }
  }
  return path;
}

}  // namespace quelmor
