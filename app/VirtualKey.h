#pragma once
// Key codes as the key-up handlers compare them: 46 is the Delete key, 13 is
// Return and the keypad's Enter.
class QKeyEvent;

inline constexpr int VK_RETURN = 13;
inline constexpr int VK_DELETE = 46;

// The key code of a key event, or 0 for a key the handlers never look at.
int VirtualKeyCode(const QKeyEvent& event);
