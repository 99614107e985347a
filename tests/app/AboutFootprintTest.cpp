// The About box and the footprint window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/TAboutBox.h"
#include "app/TMessageDiary_Form.h"
#include "footprint/TFootprintBrowser_Form.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Has no members of its own; the tests work on the shared form objects such as MessageDiary_Form,
// AboutBox and FootprintBrowser_Form.
class AboutFootprintTest : public FormsTest {};

TEST_F(AboutFootprintTest, AboutShowsTheVersionOfTheProgramFileWithoutBeingModal) {
  // Alt+H opens a menu popup, and A chooses the About item by its accelerator, as a keyboard user
  // would.
  QTest::keyClick(MessageDiary_Form, Qt::Key_H, Qt::AltModifier);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
  ASSERT_TRUE(AboutBox->isVisible());
  // The box is not modal and no modal widget is active, so the main window stays usable while the
  // box is shown.
  EXPECT_FALSE(AboutBox->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(AboutBox->windowTitle(), QStringLiteral("Pavokeについて"));
  EXPECT_EQ(AboutBox->ProductName->text(), QStringLiteral("Pavoke"));
  // The expected text is built from PAVOKE_FILE_VERSION, the same macro WarcinfoRecord writes into
  // its software field.
  EXPECT_EQ(AboutBox->Version->text(), QStringLiteral("Ver. " PAVOKE_FILE_VERSION));

  QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
  EXPECT_FALSE(AboutBox->isVisible());
  // Each showing reads the file again: the built program carries the same block.
  AboutBox->SetProgramFile(PAVOKE_PROGRAM_FILE);
  MessageDiary_Form->HelpAbout->trigger();
  EXPECT_EQ(AboutBox->Version->text(), QStringLiteral("Ver. 0.0.9.21"));
  AboutBox->close();
}

TEST_F(AboutFootprintTest, AFileWithoutAVersionBlockKeepsTheDesignText) {
  TAboutBox box;
  // /bin/sh is readable but carries no version block, and a missing file cannot be read; in both
  // cases the design text stays.
  box.SetProgramFile("/bin/sh");
  box.show();
  EXPECT_EQ(box.Version->text(), QStringLiteral("Ver. 0.0.1"));
  box.close();
  box.SetProgramFile(m_dir.file("missing"));
  box.show();
  EXPECT_EQ(box.Version->text(), QStringLiteral("Ver. 0.0.1"));
}

TEST_F(AboutFootprintTest, TheInvisibleCommandShowsTheEmptyFootprintWindow) {
  // The command is triggered directly even though its menu entry is hidden.
  EXPECT_FALSE(MessageDiary_Form->OpenFootprint->isVisible());
  EXPECT_FALSE(FootprintBrowser_Form->isVisible());
  MessageDiary_Form->OpenFootprint->trigger();
  ASSERT_TRUE(FootprintBrowser_Form->isVisible());
  EXPECT_EQ(FootprintBrowser_Form->windowTitle(), QStringLiteral("足あとを追う"));

  // Collects the caption of every column, so the comparisons below also fail on an extra or
  // missing column.
  auto headers = [](QTreeWidget* list) {
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column) texts << list->headerItem()->text(column);
    return texts;
  };
  // Two rounds check that closing and reopening the window keeps its headers and column width, and
  // that retrieving still lists nothing.
  for (int showing = 0; showing < 2; ++showing) {
    EXPECT_EQ(headers(FootprintBrowser_Form->UserCount_ListView), (QStringList{"ユーザー", "カウント"}));
    EXPECT_EQ(headers(FootprintBrowser_Form->FootprintLog_ListView), (QStringList{"日時", "ユーザー"}));
    EXPECT_EQ(FootprintBrowser_Form->FootprintLog_ListView->columnWidth(0), 200);
    QTest::mouseClick(FootprintBrowser_Form->Retrive_Button, Qt::LeftButton);
    EXPECT_EQ(FootprintBrowser_Form->UserCount_ListView->topLevelItemCount(), 0);
    EXPECT_EQ(FootprintBrowser_Form->FootprintLog_ListView->topLevelItemCount(), 0);
    FootprintBrowser_Form->close();
    EXPECT_FALSE(FootprintBrowser_Form->isVisible());
    MessageDiary_Form->OpenFootprint->trigger();
  }
  FootprintBrowser_Form->close();
}

}  // namespace

namespace {

// A plain TEST with its own TAboutBox, outside the fixture: the icon must load at 32 by 32, and
// the application must have a window icon.
TEST(ProgramIcon, IsBuiltIntoTheProgramAndShownInTheAboutBox) {
  TAboutBox box;
  ASSERT_FALSE(box.ProgramIcon->pixmap().isNull());
  EXPECT_EQ(box.ProgramIcon->size(), QSize(32, 32));
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

}  // namespace
