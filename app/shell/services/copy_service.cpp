#include "shell/services/copy_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>

namespace quelmor {

void CopyService::copyToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(text, QClipboard::Clipboard);
  }
}

QString CopyService::windowsFormat(const char* name) {
  // The bare name: when Qt 6.4 puts data on the Windows clipboard it registers a MIME type's
  // whole text as the format name, so the "application/x-qt-windows-mime;value=..." spelling
  // (which Qt honours only when reading) would be offered under a name Windows does not know.
  return QLatin1String(name);
}

QMimeData* CopyService::concealedMimeData(const QString& text, Desktop desktop) {
  auto* data = new QMimeData();
  data->setText(text);
  if (desktop == Desktop::windows) {
    // A DWORD 0 says "no" to the history and to the cloud; the exclusion format's mere presence
    // keeps clipboard monitors away.
    const std::uint32_t no = 0;
    const QByteArray dwordZero(reinterpret_cast<const char*>(&no), sizeof(no));
    data->setData(windowsFormat("ExcludeClipboardContentFromMonitorProcessing"), dwordZero);
    data->setData(windowsFormat("CanIncludeInClipboardHistory"), dwordZero);
    data->setData(windowsFormat("CanUploadToCloudClipboard"), dwordZero);
  } else {
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  }
  return data;
}

void CopyService::copySecretToClipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
#ifdef Q_OS_WIN
  clipboard->setMimeData(concealedMimeData(text, Desktop::windows), QClipboard::Clipboard);
#else
  clipboard->setMimeData(concealedMimeData(text, Desktop::freedesktop), QClipboard::Clipboard);
#endif
}

}  // namespace quelmor
