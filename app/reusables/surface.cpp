/*
 * Gives widgets their own palette background and builds the scroll area that holds a screen's
 * content, with the body painted in the surface colour.
 */
#include "reusables/surface.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QWidget>

#include "reusables/brand.h"

namespace quelmor {

void fillBackground(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
}

void paintSurface(QWidget* widget) { fillBackground(widget, themeSurface()); }

QWidget* addScrollBody(QBoxLayout* root, QWidget* screen, const QString& name) {
  auto* scroll = new QScrollArea(screen);
  scroll->setObjectName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  // Without this the body would keep its own size instead of filling the viewport.
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* body = new QWidget(scroll);
  paintSurface(body);
  scroll->setWidget(body);
  root->addWidget(scroll, 1);
  return body;
}

}  // namespace quelmor
