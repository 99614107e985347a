// The run record beside the archive: its name, its privacy, and what it
// remembers of failures and walks.
#include "store/CRunRecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

// Each case pairs an archive path with its record path: a trailing ".db" on the last component
// becomes ".runs.db", and any other name gets ".runs.db" appended. A ".db" on a directory is left
// alone, and a name that is only ".db" keeps it and gains the suffix.
TEST(RunRecordName, IsMadeFromTheArchivesNameAndNeverOneOfSQLitesOwn) {
  const struct {
    const wchar_t* archive;
    const wchar_t* record;
  } cases[] = {
      {L"mixi_001.db", L"mixi_001.runs.db"},
      {L"/home/me/Mail/mixi_001.db", L"/home/me/Mail/mixi_001.runs.db"},
      {L"archive", L"archive.runs.db"},
      {L"dir.db/archive", L"dir.db/archive.runs.db"},
      {L".db", L".db.runs.db"},
  };
  // Streaming the archive path names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(CRunRecord::FileNameFor(c.archive), c.record) << c.archive;
}

class RunRecordTest : public ::testing::Test {
 protected:
  // The initializer can call dir.file only because dir is declared before record, so it is
  // constructed first.
  RunRecordTest() : record(dir.file("mixi_001.runs.db").wstring()) { record.open(); }
  TempDir dir;
  CRunRecord record;
};

TEST_F(RunRecordTest, ANewRecordIsPrivateWhateverTheUmask) {
  TempDir other;
  // Under umask 022 a plain create would give 0644, so expecting 0600 shows the record sets its
  // own mode.
  const mode_t previous = ::umask(022);
  CRunRecord fresh(other.file("x.runs.db").wstring());
  fresh.open();
  // The write makes sure the file exists on disk before it is stat'ed.
  fresh.recordFailure("inbox", "ab", "http-status", "500");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(other.file("x.runs.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RunRecordTest, AnExistingRecordKeepsTheModeItsOwnerGaveIt) {
  const auto path = dir.file("mixi_001.runs.db");
  // Opening again must not reset a mode set after the file was created.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  CRunRecord again(path.wstring());
  again.open();
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
}

// The two "inbox"/"aa" failures merge into one entry with attempts 2 and the second reason and
// detail. The "outbox" one stays separate, and an empty box name lists both boxes.
TEST_F(RunRecordTest, FailuresCountAttemptsKeepTheLastReasonAndGoWhenCleared) {
  record.recordFailure("inbox", "aa", "http-status", "500");
  record.recordFailure("inbox", "aa", "timed-out", "Operation timed out");
  record.recordFailure("outbox", "aa", "response-cut", "");
  ASSERT_EQ(record.failedIds("inbox").size(), 1u);
  const auto inbox = record.failedIds("inbox")[0];
  EXPECT_EQ(inbox.attempts, 2);
  EXPECT_EQ(inbox.reason, "timed-out");
  EXPECT_EQ(inbox.detail, "Operation timed out");
  EXPECT_FALSE(inbox.lastAttempt.empty());
  EXPECT_EQ(record.failedIds("").size(), 2u);

  record.clearFailure("inbox", "aa");
  EXPECT_TRUE(record.failedIds("inbox").empty());
  EXPECT_EQ(record.failedIds("outbox").size(), 1u);
}

TEST_F(RunRecordTest, AKilledRunLeavesItsBoxUnfinished) {
  // The id from beginRun ties together the later beginBox, endWalk, endLoop and endRun calls.
  const int run = record.beginRun("full", "window");
  record.beginBox(run, "inbox");
  record.endWalk(run, "inbox", CRunRecord::WalkEnd::Complete, {"a", "b"});
  // ... the program is killed here: no endLoop, no endRun.
  const auto box = record.lastBoxRun("inbox");
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->walk, CRunRecord::WalkEnd::Complete);
  EXPECT_FALSE(box->loopDone);
  const auto runs = record.lastRuns(5);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].outcome, "running");
  EXPECT_TRUE(runs[0].ended.empty());
}

// The complete walk lists a,b,c. The ReachedArchived walk adds d. The next complete walk replaces
// the list with its own four ids, which drops b.
TEST_F(RunRecordTest, TheListingOfReferenceIsTheLastCompleteWalkWithWhatLaterWalksSaw) {
  const int first = record.beginRun("full", "window");
  record.beginBox(first, "inbox");
  record.endWalk(first, "inbox", CRunRecord::WalkEnd::Complete, {"a", "b", "c"});
  EXPECT_EQ(record.listedIds("inbox"), (std::vector<std::string>{"a", "b", "c"}));

  // A quick walk adds what it saw to that listing.
  const int second = record.beginRun("quick", "command-line");
  record.beginBox(second, "inbox");
  record.endWalk(second, "inbox", CRunRecord::WalkEnd::ReachedArchived, {"d"});
  EXPECT_EQ(record.listedIds("inbox"), (std::vector<std::string>{"a", "b", "c", "d"}));

  // A new complete walk that no longer sees "b" replaces it.
  const int third = record.beginRun("full", "window");
  record.beginBox(third, "inbox");
  record.endWalk(third, "inbox", CRunRecord::WalkEnd::Complete, {"a", "c", "d", "e"});
  EXPECT_EQ(record.listedIds("inbox"), (std::vector<std::string>{"a", "c", "d", "e"}));
  EXPECT_EQ(record.lastCompleteWalk("inbox")->walkIds, 4);
  EXPECT_TRUE(record.listedIds("outbox").empty());

  // The final true is what sets loopDone on this box.
  record.endLoop(third, "inbox", CRunRecord::BoxCounts{5, 3, 1, 1, 0}, true);
  record.endRun(third, "finished");
  // lastRuns returns the newest first, so runs[1] is the quick run from the command line.
  const auto runs = record.lastRuns(2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].id, third);
  EXPECT_EQ(runs[0].outcome, "finished");
  ASSERT_EQ(runs[0].boxes.size(), 1u);
  EXPECT_EQ(runs[0].boxes[0].counts.stored, 1);
  EXPECT_TRUE(runs[0].boxes[0].loopDone);
  EXPECT_EQ(runs[1].mode, "quick");
  EXPECT_EQ(runs[1].frontEnd, "command-line");
}

}  // namespace
