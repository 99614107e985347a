/*
 * Builds the footprint window's widgets in code. A 41-pixel top panel holds the receive button.
 * Below it, a panel holds a horizontal splitter with two report lists: users with their counts on
 * the left and the visit log on the right. Each panel is a raised bevel whose contents sit one
 * pixel inside it. Every widget is parented into the form, so Qt deletes them with it.
 */
#include "footprint/TFootprintBrowser_Form.h"

#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/PanelLayout.h"
#include "ui/PavokeFonts.h"

// This pointer starts null; nothing in this file sets it.
TFootprintBrowser_Form* FootprintBrowser_Form = nullptr;

namespace {

// Panels keep a raised bevel, and their contents stay one pixel inside it.
QFrame* BevelPanel(const char* name, QWidget* parent) { return Panel(name, parent, QFrame::Panel, QFrame::Raised); }

QVBoxLayout* InsideBevel(QWidget* panel) { return FillLayout(panel, 1); }

// The list is a flat, read-only table: no tree decoration, whole-row selection and no editing.
QTreeWidget* ReportList(const char* name, const QStringList& columns, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

}  // namespace

TFootprintBrowser_Form::TFootprintBrowser_Form(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FootprintBrowser_Form"));
  setWindowTitle(QStringLiteral("足あとを追う"));
  setFont(PavokeFonts::FormFont());
  setGeometry(379, 342, 870, 640);

  // The form's own layout drops the one-pixel margin, so the panels reach the window edge.
  QVBoxLayout* form = InsideBevel(this);
  form->setContentsMargins(0, 0, 0, 0);

  Panel1 = BevelPanel("Panel1", this);
  // A height of 41 leaves 8 pixels above and below the 25-pixel button placed at y 8.
  Panel1->setFixedHeight(41);
  Retrive_Button = new QPushButton(QStringLiteral("受信"), Panel1);
  Retrive_Button->setObjectName(QStringLiteral("Retrive_Button"));
  // Panel1 has no layout, so the button is placed by absolute geometry.
  Retrive_Button->setGeometry(16, 8, 75, 25);
  form->addWidget(Panel1);

  Panel2 = BevelPanel("Panel2", this);
  form->addWidget(Panel2, 1);
  Splitter1 = new QSplitter(Qt::Horizontal, Panel2);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  InsideBevel(Panel2)->addWidget(Splitter1);

  Panel3 = BevelPanel("Panel3", Splitter1);
  UserCount_ListView = ReportList("UserCount_ListView", {QStringLiteral("ユーザー"), QStringLiteral("カウント")}, Panel3);
  // The user column takes the spare width and the count column keeps its own, since stretching the
  // last section is turned off.
  UserCount_ListView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  UserCount_ListView->header()->setStretchLastSection(false);
  InsideBevel(Panel3)->addWidget(UserCount_ListView);

  Panel4 = BevelPanel("Panel4", Splitter1);
  FootprintLog_ListView =
      ReportList("FootprintLog_ListView", {QStringLiteral("日時"), QStringLiteral("ユーザー")}, Panel4);
  // The date column is fixed at 200 pixels, and the user column stretches into the rest.
  FootprintLog_ListView->setColumnWidth(0, 200);
  FootprintLog_ListView->header()->setStretchLastSection(true);
  InsideBevel(Panel4)->addWidget(FootprintLog_ListView);

  Splitter1->addWidget(Panel3);
  Splitter1->addWidget(Panel4);
  // Only the log side grows when the window widens; the user list keeps its width.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // The split starts at 216 pixels for the users and 654 for the log, which together fill the
  // 870-pixel window.
  Splitter1->setSizes({216, 870 - 216});
}
