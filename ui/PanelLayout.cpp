/*
 * Makes the windows' panels: Panel builds a named frame, and FillLayout then gives it a vertical
 * layout.
 */
#include "ui/PanelLayout.h"

#include <QVBoxLayout>

QFrame* Panel(const char* name, QWidget* parent, QFrame::Shape shape, QFrame::Shadow shadow) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(shape);
  panel->setFrameShadow(shadow);
  return panel;
}

QVBoxLayout* FillLayout(QWidget* panel, int margin) {
  // Passing the panel installs this layout on it.
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(0);
  return layout;
}
