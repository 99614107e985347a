#include "app/CKeyReleaseGate.h"

#include <QKeyEvent>

bool CKeyReleaseGate::IsKeyUp(const QObject* control, const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(event);
      // A held key repeats its press; the first one is the one that counts.
      if (!key.isAutoRepeat()) m_pressed[control] = key.key();
      return false;
    }
    case QEvent::KeyRelease: {
      const auto& key = static_cast<const QKeyEvent&>(event);
      if (key.isAutoRepeat()) return false;
      const auto pressed = m_pressed.find(control);
      if (pressed == m_pressed.end() || pressed->second != key.key()) return false;
      m_pressed.erase(pressed);
      return true;
    }
    case QEvent::FocusOut:
      // The release of a key pressed here will go elsewhere.
      m_pressed.erase(control);
      return false;
    default:
      return false;
  }
}
