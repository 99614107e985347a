#pragma once
// Lets a control's key-up handler run only for a key that was pressed in that
// control. Enter on an error box's OK closes the box on the press; the
// release then lands in the control that had the focus before, and must not
// run that control's handler (which may open the box again).
#include <QEvent>
#include <map>

class QObject;

class CKeyReleaseGate {
 public:
  // Notes the press, release and focus events of `control`. True only for a
  // release (not one of a held key's repeats) of the key last pressed there.
  bool IsKeyUp(const QObject* control, const QEvent& event);

 private:
  std::map<const QObject*, int> m_pressed;  // control -> key pressed in it, not yet released
};
