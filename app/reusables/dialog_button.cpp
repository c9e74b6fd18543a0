/*
 * Builds the push buttons of the card dialogs and styles them through a style sheet, so that fill,
 * text and focus line come from the caller's colours.
 */
#include "reusables/dialog_button.h"

#include <QPushButton>

#include "reusables/media_size.h"

namespace quelmor {

QPushButton* dialogButton(const QString& label, const QColor& fill, const QColor& text,
                          const QColor& focusLine, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(40);
  button->setFont(sizedFont(15, 500));
  button->setAccessibleName(label);
  // name() gives the colour as #RRGGBB without its alpha, so a translucent colour comes out
  // opaque. The focus border takes its 2 pixels from inside the fixed height, so gaining focus
  // does not move the layout.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                       " border-radius: 13px; }"
                                       " QPushButton:focus { border: 2px solid %3; }")
                            .arg(fill.name(), text.name(), focusLine.name()));
  return button;
}

QPushButton* dialogButton(const QString& label, const QColor& fill, QWidget* parent) {
  // darker(160) divides the brightness by 1.6, so a value of 240 becomes 150.
  return dialogButton(label, fill, Qt::white, fill.darker(160), parent);
}

}  // namespace quelmor
