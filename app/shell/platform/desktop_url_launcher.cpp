// The desktop URL launcher. Only https addresses are handed on: the address comes from a deployed
// file; a plain http portal would let anyone on the way read or change the bank's pages, and the
// default handler of other schemes (file:, custom protocol handlers) may start programs rather
// than show a page.

#include <QDesktopServices>

#include "shell/platform/url_launcher.h"

namespace quelmor {

namespace {
class DesktopUrlLauncher : public UrlLauncher {
 public:
  void launch(const QUrl& address) override {
    if (address.isEmpty()) throw UrlLaunchError("the address is empty");
    if (!address.isValid()) throw UrlLaunchError("the address is not valid");
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https")) throw UrlLaunchError("only https addresses are opened");
    if (!QDesktopServices::openUrl(address)) {
      throw UrlLaunchError("the system could not open the address");
    }
  }
};
}  // namespace

std::unique_ptr<UrlLauncher> platformUrlLauncher() {
  return std::make_unique<DesktopUrlLauncher>();
}

}  // namespace quelmor
