// `list --filter` and the search index beside the archive: built before the
// first answer that can use it (with a progress line), trusted only while in
// step, and never needed for a right answer.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/cli/CliProcess.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Box = CArchiveReader::Box;

namespace {

// Each test gets a fresh TempDir holding a three-message inbox archive. Two messages contain
// "カワセミ", one only in the title and one only in the body, so finding both shows that both are
// searched.
class CliSearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third message matches no filter used here.
    WriteArchive(archive().string(),
                 {{Box::Inbox, "11111111111111111111111111111111", 1, "u", "カワセミの写真", "2010/01/01 10:00", "本文"},
                  {Box::Inbox, "22222222222222222222222222222222", 1, "u", "近況", "2010/01/02 10:00", "カワセミを見た"},
                  {Box::Inbox, "33333333333333333333333333333333", 1, "u", "other", "2010/01/03 10:00", "nothing"}});
  }
  fs::path archive() const { return dir.file("mixi_001.db"); }
  // The index file expected beside the archive, named after it.
  fs::path side() const { return dir.file("mixi_001.search.db"); }

  CliResult List(const std::string& filter) const {
    // The Options aggregate sets the folder, no extra environment and asNobody false, and leaves
    // program and standardOutput at their defaults.
    return CliProcess::Run({"list", "inbox", "--filter", filter, "--json"},
                           CliProcess::Options{dir.path().string(), {}, false});
  }
  // Parses stdout as a JSON array and keeps each row's title in order, so comparisons also check
  // order; it throws if out is not JSON.
  static std::vector<std::string> Titles(const CliResult& result) {
    std::vector<std::string> titles;
    for (const auto& row : nlohmann::json::parse(result.out)) titles.push_back(row.at("title"));
    return titles;
  }

  TempDir dir;
};

// The newer message (2010/01/02) comes before the older one (2010/01/01).
const std::vector<std::string> kFound = {"近況", "カワセミの写真"};

TEST_F(CliSearchIndexTest, TheFirstFilterBuildsTheIndexWithAProgressLineTheNextUsesIt) {
  const CliResult first = List("カワセミ");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Titles(first), kFound);
  EXPECT_EQ(first.err, "pavoke-cli: building the search index (3 messages)\n");
  struct stat info {};
  ASSERT_EQ(stat(side().c_str(), &info), 0);
  // Only the owner may read or write the index.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const CliResult second = List("カワセミ");
  EXPECT_EQ(Titles(second), kFound);
  // An empty stderr shows that the second run used the index without rebuilding it.
  EXPECT_EQ(second.err, "");
}

TEST_F(CliSearchIndexTest, AFilterOfTwoCharactersReadsTheArchiveAndBuildsNothing) {
  // A two-character filter gives the same answer but never creates the index.
  const CliResult listed = List("セミ");
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(Titles(listed), kFound);
  EXPECT_EQ(listed.err, "");
  EXPECT_FALSE(fs::exists(side()));
}

TEST_F(CliSearchIndexTest, RowsAnotherProgramAddedAreFoundAndTheIndexIsRebuilt) {
  // The first run builds the index over three messages.
  ASSERT_EQ(List("カワセミ").status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(archive().c_str(), &db), SQLITE_OK);
  // The row is written straight into the archive, behind the program's back, so the index built
  // above no longer matches the archive.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO mixi_inbox VALUES (x'44444444444444444444444444444444', 1, 'カワセミ再び', "
                         "'2010/01/04 10:00', 'b');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  const CliResult listed = List("カワセミ");
  EXPECT_EQ(Titles(listed), (std::vector<std::string>{"カワセミ再び", "近況", "カワセミの写真"}));
  // The count of 4 shows that the rebuilt index includes the added row.
  EXPECT_EQ(listed.err, "pavoke-cli: building the search index (4 messages)\n");
}

// Something that is not a file stands where the index would go: the index
// cannot be put there, which is said once, and the answer is the same.
TEST_F(CliSearchIndexTest, AnIndexThatCannotBeBuiltIsSaidAndTheAnswerStaysRight) {
  // A directory stands at the index's path, so no file can be made there.
  fs::create_directory(side());
  const CliResult listed = List("カワセミ");
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(Titles(listed), kFound);
  EXPECT_NE(listed.err.find("pavoke-cli: cannot build the search index"), std::string::npos) << listed.err;
  EXPECT_NE(listed.err.find("searching the archive itself"), std::string::npos) << listed.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Sorted because directory_iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mixi_001.db", "mixi_001.search.db"}));  // no half-built file left
}

}  // namespace
