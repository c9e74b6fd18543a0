#pragma once
// Puts text on the system clipboard (the generated serial number, a received one-time password).

#include <QString>

namespace quelmor {

class CopyService {
 public:
  // Replaces the clipboard's content with the text, as plain text. Shows no confirmation.
  void copyToClipboard(const QString& text);
};

}  // namespace quelmor
