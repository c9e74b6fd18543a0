#pragma once
// Puts text on the system clipboard: the generated serial number plainly, a received one-time
// password as a concealed secret.

#include <QString>

class QMimeData;

namespace quelmor {

class CopyService {
 public:
  // Replaces the clipboard's content with the text, as plain text. Shows no confirmation.
  void copyToClipboard(const QString& text);

  // The same for a secret: the text stays on the clipboard, marked so that clipboard history,
  // the cloud clipboard and clipboard managers leave it out.
  void copySecretToClipboard(const QString& text);

  enum class Desktop { windows, freedesktop };
  // The clipboard content of a secret for a desktop: the text plus that desktop's hints
  // (Windows: "ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory" = 0
  // and "CanUploadToCloudClipboard" = 0; Linux desktops: "x-kde-passwordManagerHint" = "secret").
  static QMimeData* concealedMimeData(const QString& text, Desktop desktop);

  // The MIME name under which Qt offers a named Windows clipboard format with exactly that name.
  static QString windowsFormat(const char* name);
};

}  // namespace quelmor
