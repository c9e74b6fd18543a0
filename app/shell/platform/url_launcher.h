#pragma once
// The URL launcher: hands an address to the system's default handler (for web addresses the
// browser). It reports a failure by throwing; nothing else comes back. One side serves Windows and
// Linux alike (Qt's QDesktopServices), which is why it lives in the shell.

#include <QUrl>

#include <memory>
#include <stdexcept>

namespace quelmor {

class UrlLaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Opens the address. Throws UrlLaunchError when it is empty, not an https address, or the
  // system did not take it.
  virtual void launch(const QUrl& address) = 0;
};

// The desktop's launcher (QDesktopServices: the shell's default browser on Windows, xdg-open on
// Linux).
std::unique_ptr<UrlLauncher> platformUrlLauncher();

}  // namespace quelmor
