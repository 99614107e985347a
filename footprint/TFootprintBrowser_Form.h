#pragma once
// The footprint window "足あとを追う": laid out for the site's visitor log,
// with a user list, a visit log and a receive button. Nothing fills it yet;
// only an invisible command of the main window shows it.
#include <QWidget>

class QFrame;
class QPushButton;
class QSplitter;
class QTreeWidget;

class TFootprintBrowser_Form : public QWidget {
  Q_OBJECT
 public:
  explicit TFootprintBrowser_Form(QWidget* parent = nullptr);

  QFrame* Panel1;
  QPushButton* Retrive_Button;
  QFrame* Panel2;
  QSplitter* Splitter1;
  QFrame* Panel3;
  QTreeWidget* UserCount_ListView;
  QFrame* Panel4;
  QTreeWidget* FootprintLog_ListView;
};

extern TFootprintBrowser_Form* FootprintBrowser_Form;
