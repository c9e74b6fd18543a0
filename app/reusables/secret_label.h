#pragma once
// A selectable label for a secret (the one-time password). The customer can still select it, but
// every copy goes through the concealed copy of CopyService, so that clipboard history, the cloud
// clipboard and clipboard managers leave it out: Ctrl+C, the context menu's "Copy", and on X11
// the selection that mouse and keyboard selecting put on the selection clipboard.

#include "reusables/selectable_label.h"

namespace quelmor {

class SecretLabel : public SelectableLabel {
  Q_OBJECT

 public:
  explicit SecretLabel(const QString& text, QWidget* parent = nullptr);

  // Copies the selected text, concealed. Nothing is copied while nothing is selected.
  void copySelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Replaces what selecting put on the selection clipboard by its concealed form.
  void concealSelectionClipboard();
};

}  // namespace quelmor
