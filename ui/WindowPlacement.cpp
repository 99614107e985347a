#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint PlacementFor(const QRect& area, const QSize& outerSize) {
  // QRect's right() and bottom() are the last pixel inside; the edges lie one further.
  const int right = area.x() + area.width();
  const int bottom = area.y() + area.height();
  // Integer division truncates toward zero, also for a window larger than the area.
  return {(right - outerSize.width()) / 2, (bottom - outerSize.height()) / 2};
}

void PlaceOnWorkArea(QWidget& window) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  window.move(PlacementFor(screen->availableGeometry(), window.frameGeometry().size()));
}
