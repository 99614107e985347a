// The window's filter and the search index beside the archive: the window
// builds the index in the background and stays usable meanwhile, its delete
// keeps the index in step, and what an input method types finds what the
// site sent.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "app/TMessageDiary_Form.h"
#include "app/TMessageListModel.h"
#include "store/CSearchIndex.h"
#include "tests/app/AppTestSupport.h"

namespace {

using Health = CSearchIndex::Health;

const TestMessage kMessages[] = {
    {"11111111111111111111111111111111", 1, L"さくら", L"おひさ～", L"2011/05/05 05:05", L"元気？"},
    {"22222222222222222222222222222222", 1, L"さくら", L"お花見の写真", L"2009/04/05 10:00", L"桜が満開"},
    {"33333333333333333333333333333333", 2, L"Taro", L"近況", L"2011/05/06 06:06", L"おひさ〜です"},
};

class WindowSearchTest : public FormsTest {
 protected:
  TMessageDiary_Form& form() { return *MessageDiary_Form; }
  QTreeView& list() { return *form().MessageDiray_ListView; }
  CSearchIndex Index() const { return CSearchIndex(L"mixi_001.db"); }

  QStringList Filter(const QString& text) {
    form().FindText_Edit->setText(text);
    QTest::mouseClick(form().Find_Button, Qt::LeftButton);
    QStringList titles;
    for (int row = 0; row < list().model()->rowCount(); ++row)
      titles << list().model()->index(row, TMessageListModel::TitleColumn).data().toString();
    return titles;
  }
  // Lets the window's background rebuild finish (the window stays usable meanwhile).
  bool WaitForIndexInStep() {
    QElapsedTimer clock;
    clock.start();
    while (Index().Check() != Health::InStep) {
      if (clock.elapsed() > 30000) return false;
      QTest::qWait(20);
    }
    return true;
  }
};

TEST_F(WindowSearchTest, TheIndexIsBuiltInTheBackgroundAndTheDeleteKeepsItInStep) {
  ASSERT_TRUE(WaitForIndexInStep());  // built for the new archive when the window opened
  for (const auto& message : kMessages) AddInbox(message);
  EXPECT_EQ(Index().Check(), Health::InStep);

  form().MessageOpenInbox->trigger();
  EXPECT_EQ(Filter(QStringLiteral("お花見")), (QStringList{"お花見の写真"}));
  list().setFocus();
  QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualRect(list().model()->index(0, 1)).center());
  QTest::keyClick(&list(), Qt::Key_Delete);
  EXPECT_EQ(list().model()->rowCount(), 0);
  EXPECT_EQ(Index().Check(), Health::InStep);
  EXPECT_TRUE(Filter(QStringLiteral("お花見")).isEmpty());
}

// "おひさ〜" typed with an input method (WAVE DASH) finds the site's
// "おひさ～" (FULLWIDTH TILDE), whether the index is ready yet or not.
TEST_F(WindowSearchTest, WhatAnInputMethodTypesFindsWhatTheSiteSent) {
  for (const auto& message : kMessages) AddInbox(message);
  form().MessageOpenInbox->trigger();
  EXPECT_EQ(Filter(QStringLiteral("おひさ〜")), (QStringList{"近況", "おひさ～"}));
  ASSERT_TRUE(WaitForIndexInStep());
  EXPECT_EQ(Filter(QStringLiteral("おひさ〜")), (QStringList{"近況", "おひさ～"}));
  EXPECT_EQ(Filter(QStringLiteral("〜")), (QStringList{"近況", "おひさ～"}));
}

// Another program adds a message: the filter finds it at once (reading the
// archive) and the window brings the index in step behind it.
TEST_F(WindowSearchTest, AnotherProgramsRowsAreFoundAndTheIndexFollows) {
  ASSERT_TRUE(WaitForIndexInStep());
  AddInbox(kMessages[0]);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open("mixi_001.db", &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "INSERT INTO mixi_users VALUES (9, 'x'); INSERT INTO mixi_inbox VALUES "
                         "(x'44444444444444444444444444444444', 9, 'カワセミ', '2012/01/01 00:00', 'b');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(Index().Check(), Health::Stale);

  form().MessageOpenInbox->trigger();
  EXPECT_EQ(Filter(QStringLiteral("カワセミ")), (QStringList{"カワセミ"}));
  ASSERT_TRUE(WaitForIndexInStep());
  EXPECT_EQ(Filter(QStringLiteral("カワセミ")), (QStringList{"カワセミ"}));
}

}  // namespace
