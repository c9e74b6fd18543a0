/*
 * Routes copies of the selected text through CopyService. Explicit copies, by shortcut or menu,
 * end in copySelection. The key and mouse handlers let the base class update the selection first
 * and then call concealSelectionClipboard, which replaces what that update may have left on the
 * selection clipboard.
 */
#include "reusables/secret_label.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include "shell/locator/locator.h"
#include "shell/services/copy_service.h"

namespace quelmor {

SecretLabel::SecretLabel(const QString& text, QWidget* parent) : SelectableLabel(text, parent) {
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void SecretLabel::copySelection() {
  const QString selected = selectedText();
  if (selected.isEmpty()) return;
  locator().get<CopyService>().copySecretToClipboard(selected);
}

void SecretLabel::keyPressEvent(QKeyEvent* event) {
  // The label's own copy would put the plain text on the clipboard.
  if (event->matches(QKeySequence::Copy)) {
    copySelection();
    event->accept();
    return;
  }
  SelectableLabel::keyPressEvent(event);
  concealSelectionClipboard();
}

void SecretLabel::keyReleaseEvent(QKeyEvent* event) {
  SelectableLabel::keyReleaseEvent(event);
  concealSelectionClipboard();
}

void SecretLabel::mouseReleaseEvent(QMouseEvent* event) {
  SelectableLabel::mouseReleaseEvent(event);
  concealSelectionClipboard();
}

void SecretLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  SelectableLabel::mouseDoubleClickEvent(event);
  concealSelectionClipboard();
}

void SecretLabel::contextMenuEvent(QContextMenuEvent* event) {
  // The label's standard menu copies plainly; this one offers the same two actions.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("secretLabelMenu"));
  // popup returns at once, so the menu must outlive this handler; it deletes itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* copy = menu->addAction(QStringLiteral("Copy"), this, &SecretLabel::copySelection);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(hasSelectedText());
  QAction* all = menu->addAction(QStringLiteral("Select All"), this, [this] {
    // Selecting from code passes through none of the key or mouse handlers, so the concealing call
    // has to follow here.
    setSelection(0, static_cast<int>(text().size()));
    concealSelectionClipboard();
  });
  all->setShortcut(QKeySequence::SelectAll);
  menu->popup(event->globalPos());
  event->accept();
}

void SecretLabel::concealSelectionClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Does nothing on platforms without a selection clipboard, or while another application owns it,
  // whose selection would otherwise be overwritten.
  if (!clipboard || !clipboard->supportsSelection() || !clipboard->ownsSelection() ||
      !hasSelectedText()) {
    return;
  }
  const QMimeData* current = clipboard->mimeData(QClipboard::Selection);
  // Data that already carries this hint stays, so further key and mouse releases do not set the
  // clipboard again. A new plain selection lacks the hint and is replaced.
  if (current && current->hasFormat(QStringLiteral("x-kde-passwordManagerHint"))) return;
  // The clipboard takes ownership of the data object.
  clipboard->setMimeData(
      CopyService::concealedMimeData(selectedText(), CopyService::Desktop::freedesktop),
      QClipboard::Selection);
}

}  // namespace quelmor
