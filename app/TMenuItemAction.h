#pragma once
// A menu item with a caption of its own that stands for a shared action: it
// triggers that action and follows its enabled and visible state. (The menu
// bar captions two actions differently from the tool bar.)
#include <QAction>
#include <QPointer>

class TMenuItemAction : public QAction {
  Q_OBJECT
 public:
  TMenuItemAction(const QString& caption, QAction* target, QObject* parent);

 private:
  void FollowTarget();
  QPointer<QAction> m_target;
};
