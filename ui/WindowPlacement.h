#pragma once
// The placement rule of the main window and the account dialog, applied on
// every show: top = (work area bottom - height) / 2, left = (work area right
// - width) / 2. Only the bottom and right edges of the work area count, so
// with a panel at the top or left the window sits off its centre.
#include <QRect>
#include <QSize>

class QWidget;

// The window's top-left corner for `outerSize` in the work area `area`.
QPoint PlacementFor(const QRect& area, const QSize& outerSize);

// Moves `window` to its place on the work area of its screen.
void PlaceOnWorkArea(QWidget& window);
