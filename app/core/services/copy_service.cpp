/*
 * Puts text on Qt's global clipboard, not the mouse selection, and does nothing without one.
 */
#include "core/services/copy_service.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quelmor {

void CopyService::copyToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(text, QClipboard::Clipboard);
  }
}

}  // namespace quelmor
