#include "platform/folder_names.h"

namespace quelmor::platform {

std::u16string sanitizeFolderName(std::u16string name) {
  for (char16_t& c : name) {
    switch (c) {
      case u'<':
      case u'>':
      case u':':
      case u'"':
      case u'/':
      case u'\\':
      case u'|':
      case u'?':
      case u'*':
        c = u'_';
        break;
      default:
        break;
    }
  }
  while (!name.empty() && (name.back() == u' ' || name.back() == u'.')) name.pop_back();
  if (name.size() > 255) name.resize(255);
  return name;
}

}  // namespace quelmor::platform
