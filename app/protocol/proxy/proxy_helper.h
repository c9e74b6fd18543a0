#pragma once
// Hands out a fresh reader of the system proxy setting at every request.

#include <memory>

#include "protocol/proxy/windows_proxy_helper.h"

namespace quelmor {

class ProxyHelper {
 public:
  static std::unique_ptr<WindowsProxyHelper> instance();
};

}  // namespace quelmor
