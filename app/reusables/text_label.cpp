/*
 * Builds the text labels; the paragraph form starts from the single-line one and adds centring and
 * wrapping.
 */
#include "reusables/text_label.h"

#include <QLabel>

#include "reusables/media_size.h"

namespace quelmor {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  setTextColor(label, color);
  return label;
}

QLabel* paragraphLabel(const QString& text, const QFont& font, const QColor& color,
                       QWidget* parent) {
  QLabel* label = textLabel(text, font, color, parent);
  label->setAlignment(Qt::AlignCenter);
  // Wrapping makes the label's height depend on the width its layout gives it.
  label->setWordWrap(true);
  return label;
}

}  // namespace quelmor
