/*
 * Test fixtures for the message archive, each one backed by a fresh database file in a temporary
 * folder that SetUp opens. Each box's operations are gathered in a table of member pointers, and
 * BoxTest takes one table as its test parameter. The test therefore calls through box() and runs
 * the same case against both boxes, while otherBox() lets it check that a message stays within the
 * box it was written to. Listing holds the rows and the identifiers that a list or find fills in,
 * so the results can be checked in order.
 */
#pragma once
// A fresh archive in a temporary folder, and the operations of both boxes in
// one table so that each behaviour is checked for the inbox and the outbox.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/OwnedMessageIds.h"
#include "store/VectorListItems.h"
#include "store/VectorStrings.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

// One box's table name and its member functions, so a test can call archive.*box().insert without
// knowing which box it runs against.
struct BoxOps {
  const char* name;
  const char* table;
  bool (CMixiArchive::*exists)(const MessageId&);
  bool (CMixiArchive::*insert)(const MessageId&, int, const std::wstring&, const std::wstring&,
                               const std::wstring&);
  bool (CMixiArchive::*remove)(const MessageId&);
  bool (CMixiArchive::*list)(TListItems*, std::list<MessageId*>&);
  bool (CMixiArchive::*find)(TListItems*, std::list<MessageId*>&, const std::wstring&);
  bool (CMixiArchive::*loadBody)(const MessageId&, TStrings*);
  bool (CMixiArchive::*latest)(MessageId&);
};

// The table name here has to match the table the archive writes to, because tests use it for raw
// SQL.
inline const BoxOps kInboxOps{"inbox",
                              "mixi_inbox",
                              &CMixiArchive::inboxMessageExists,
                              &CMixiArchive::insertInboxMessage,
                              &CMixiArchive::deleteInboxMessage,
                              &CMixiArchive::listInbox,
                              &CMixiArchive::findInbox,
                              &CMixiArchive::loadInboxBody,
                              &CMixiArchive::latestInboxId};
inline const BoxOps kOutboxOps{"outbox",
                               "mixi_outbox",
                               &CMixiArchive::outboxMessageExists,
                               &CMixiArchive::insertOutboxMessage,
                               &CMixiArchive::deleteOutboxMessage,
                               &CMixiArchive::listOutbox,
                               &CMixiArchive::findOutbox,
                               &CMixiArchive::loadOutboxBody,
                               &CMixiArchive::latestOutboxId};

// The parameter's name becomes the suffix of each test's name, so a failure reads as
// Boxes/ListingTest.X/inbox or as /outbox.
inline std::string BoxName(const testing::TestParamInfo<const BoxOps*>& info) { return info.param->name; }

// What a listing produced; the identifiers are freed as the main window frees them.
struct Listing {
  VectorListItems items;
  OwnedMessageIds ids;
  // The first subitem of each row, in row order, which is the title column going by the listing
  // tests.
  std::vector<std::string> titles() const {
    std::vector<std::string> result;
    // at(0) throws when a row has no subitems, which fails the test instead of reading past the
    // end.
    for (const auto& item : items) result.push_back(item.subItems().at(0));
    return result;
  }
};

class ArchiveTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(archive.open()); }

  std::filesystem::path file() const { return dir.file("mixi_001.db"); }

  // dir is declared before archive, so the folder exists before archive's initializer asks it for
  // a path.
  TempDir dir;
  CMixiArchive archive{dir.file("mixi_001.db").wstring()};
};

class BoxTest : public ArchiveTest, public testing::WithParamInterface<const BoxOps*> {
 protected:
  const BoxOps& box() const { return *GetParam(); }
  // Inbox and outbox are each other's other box; this comparison works because the parameter
  // always points at one of the two tables.
  const BoxOps& otherBox() const { return GetParam() == &kInboxOps ? kOutboxOps : kInboxOps; }

  // With ops null the current box is used, and a test passes &otherBox() to look in the other box.
  bool exists(const MessageId& id, const BoxOps* ops = nullptr) {
    return (archive.*(ops ? ops : &box())->exists)(id);
  }
  bool insert(const MessageId& id, int user, const std::wstring& title, const std::wstring& date,
              const std::wstring& body) {
    return (archive.*box().insert)(id, user, title, date, body);
  }
  bool remove(const MessageId& id) { return (archive.*box().remove)(id); }
  // The ASSERT inside requires a void return, so list and find return their results through out.
  void list(Listing& out) { ASSERT_TRUE((archive.*box().list)(&out.items, out.ids)); }
  void find(Listing& out, const std::wstring& text) { ASSERT_TRUE((archive.*box().find)(&out.items, out.ids, text)); }
  bool loadBody(const MessageId& id, VectorStrings& lines, const BoxOps* ops = nullptr) {
    return (archive.*(ops ? ops : &box())->loadBody)(id, &lines);
  }
  bool latest(MessageId& out) { return (archive.*box().latest)(out); }
};
