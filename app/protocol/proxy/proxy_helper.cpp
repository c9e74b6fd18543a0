#include "protocol/proxy/proxy_helper.h"

namespace quelmor {

std::unique_ptr<WindowsProxyHelper> ProxyHelper::instance() {
  return std::make_unique<WindowsProxyHelper>(platform::platformInternetSettingsSource());
}

}  // namespace quelmor
