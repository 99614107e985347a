/*
 * Mirrors another action under its own caption. Triggering it triggers the target, and each change
 * of the target copies the target's enabled and visible state.
 */
#include "app/TMenuItemAction.h"

TMenuItemAction::TMenuItemAction(const QString& caption, QAction* target, QObject* parent)
    : QAction(caption, parent), m_target(target) {
  setObjectName(target->objectName() + QStringLiteral("_MenuItem"));
  connect(this, &QAction::triggered, this, [this] {
    // QPointer becomes null when the target is destroyed, so this action then does nothing.
    if (m_target) m_target->trigger();
  });
  connect(target, &QAction::changed, this, &TMenuItemAction::FollowTarget);
  // Called once here so that the item starts with the target's current state.
  FollowTarget();
}

void TMenuItemAction::FollowTarget() {
  if (!m_target) return;
  setEnabled(m_target->isEnabled());
  setVisible(m_target->isVisible());
}
