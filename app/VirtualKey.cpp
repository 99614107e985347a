/*
 * Maps Return, keypad Enter and Delete to the handlers' codes; anything else gives 0.
 */
#include "app/VirtualKey.h"

#include <QKeyEvent>

int VirtualKeyCode(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}
