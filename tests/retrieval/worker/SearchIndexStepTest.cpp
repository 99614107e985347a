// A retrieval keeps the archive's search index in step: every message it
// stores is found through the index at once, and an index it cannot write
// never fails the run.
#include <filesystem>

#include "store/CMixiArchive.h"
#include "store/CSearchIndex.h"
#include "store/OwnedMessageIds.h"
#include "store/VectorListItems.h"
#include "tests/retrieval/worker/WorkerFixture.h"

namespace {

namespace fs = std::filesystem;

class SearchIndexStepTest : public WorkerFixture {
 protected:
  CSearchIndex Index() const { return CSearchIndex(archive.wstring()); }
  size_t Found(const std::wstring& text) const {
    VectorListItems items;
    OwnedMessageIds ids;
    CMixiArchive(archive.wstring()).findInbox(&items, ids, text);
    return items.size();
  }
};

TEST_F(SearchIndexStepTest, EveryStoredMessageIsInTheIndexAtTheEndOfTheRun) {
  ASSERT_TRUE(CMixiArchive(archive.wstring()).open());
  ASSERT_TRUE(Index().Rebuild());
  AddMessages(Box::Inbox, 1, 12);
  AddMessages(Box::Outbox, 101, 103);

  Run();

  ASSERT_EQ(reporter.lastStage, StageFinished);
  EXPECT_EQ(Index().Check(), CSearchIndex::Health::InStep);
  EXPECT_EQ(Found(L"本文 "), 12u);  // every body holds it
}

// A directory where the side file's journal would go: the index cannot be
// written, the run stores everything all the same, and the index is gone
// rather than left behind the archive.
TEST_F(SearchIndexStepTest, AnIndexThatCannotBeWrittenNeverFailsTheRun) {
  ASSERT_TRUE(CMixiArchive(archive.wstring()).open());
  ASSERT_TRUE(Index().Rebuild());
  fs::create_directory(Index().fileName() + L"-journal");
  AddMessages(Box::Inbox, 1, 3);

  Run();

  ASSERT_EQ(reporter.lastStage, StageFinished);
  EXPECT_TRUE(reporter.outcome.missing.empty());
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 3));
  EXPECT_NE(Index().Check(), CSearchIndex::Health::InStep);
  EXPECT_EQ(Found(L"本文 "), 3u);
}

}  // namespace
