// The search index beside the archive: it finds exactly the rows the
// design's LIKE finds (and the look-alike characters), it is used only while
// it is in step with the archive, the program's own changes keep it in step,
// and anything else (other programs, a missing, damaged or unwritable side
// file) leaves the search reading the archive until it is rebuilt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"
#include "store/CSearchIndex.h"
#include "store/CSearchIndexBuilder.h"
#include "store/OwnedMessageIds.h"
#include "store/SearchFold.h"
#include "store/VectorListItems.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/NamedCase.h"
#include "tests/support/NobodysFileAccess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using storetest::RawDb;
using storetest::TestId;
using Health = CSearchIndex::Health;

struct Row {
  const wchar_t* title;
  const wchar_t* date;
  const wchar_t* body;
};

// The inbox of the small archive: ASCII in both cases, Japanese, half-width
// kana, full-width letters, LIKE's wildcards as text, look-alike characters
// in both forms, a double quote, an emoji, and two messages of one minute.
const Row kInbox[] = {
    {L"Meeting NOTES", L"2010/01/02 03:04", L"agenda: 100% done"},
    {L"お花見の写真", L"2009/04/05 10:00", L"桜が満開でした。"},
    {L"おひさ～", L"2011/05/05 05:05", L"元気？ 久しぶり"},
    {L"近況", L"2011/05/06 06:06", L"おひさ〜です。ｶﾀｶﾅもOKです、また連絡しますね"},
    {L"ＡＢＣ全角", L"2012/01/01 00:00", L"file_name and a_b"},
    {L"値段", L"2012/02/02 02:02", L"￠1と¢2、−5と－6、‖と∥、—と―"},
    {L"say \"hi\"", L"2012/03/03 03:03", L"😀 This made my day."},
    {L"同じ分 1", L"2013/01/01 12:00", L"minute twin"},
    {L"同じ分 2", L"2013/01/01 12:00", L"minute twin"},
};

class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive = dir.file("mixi_001.db");
    ASSERT_TRUE(Archive().open());
    ASSERT_TRUE(Archive().insertUser(1, L"さくら"));
    for (std::uint32_t n = 0; n < std::size(kInbox); ++n) Insert(n + 1, kInbox[n]);
  }

  CMixiArchive Archive() const { return CMixiArchive(archive.wstring()); }
  CSearchIndex Index() const { return CSearchIndex(archive.wstring()); }
  fs::path SideFile() const { return fs::path(Index().fileName()); }

  void Insert(std::uint32_t n, const Row& row) {
    ASSERT_TRUE(Archive().insertInboxMessage(TestId(n), 1, row.title, row.date, row.body));
  }

  // The titles the program's search lists, newest first; the messages of one
  // minute in title order (their own order is left open).
  std::vector<std::string> Find(const std::wstring& text) const {
    VectorListItems items;
    OwnedMessageIds ids;
    Archive().findInbox(&items, ids, text);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& item : items) rows.emplace_back(item.subItems().at(1), item.subItems().at(0));
    return Ordered(std::move(rows));
  }

  // The same through the design's statement: LIKE with %, _ and \ escaped.
  std::vector<std::string> DesignFind(const std::wstring& text) const {
    std::wstring pattern = L"%";
    for (const wchar_t c : text) {
      if (c == L'%' || c == L'_' || c == L'\\') pattern += L'\\';
      pattern += c;
    }
    pattern += L'%';
    RawDb db(archive);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.handle(),
                       "SELECT title, date_time FROM (mixi_inbox INNER JOIN mixi_users ON mixi_inbox.user_id = "
                       "mixi_users.user_id) WHERE title LIKE ?1 ESCAPE '\\' OR body LIKE ?1 ESCAPE '\\' "
                       "ORDER BY date_time DESC;",
                       -1, &statement, nullptr);
    const std::string utf8 = platform::WideToNarrow(pattern);
    sqlite3_bind_text(statement, 1, utf8.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return Ordered(std::move(rows));
  }

  static std::vector<std::string> Ordered(std::vector<std::pair<std::string, std::string>> dateAndTitle) {
    std::stable_sort(dateAndTitle.begin(), dateAndTitle.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::string> titles;
    for (auto& row : dateAndTitle) titles.push_back(std::move(row.second));
    return titles;
  }

  void Rebuild() {
    ASSERT_TRUE(Index().Rebuild());
    ASSERT_EQ(Index().Check(), Health::InStep);
  }

  TempDir dir;
  fs::path archive;
};

// ---- the same rows as the design's search ----------------------------------

struct FilterCase : testcases::NamedCase {
  const wchar_t* filter;
  // For a filter with a look-alike character: the titles it must find
  // (newest first). Empty: whatever the design's LIKE finds.
  std::vector<std::string> lookAlikeTitles;
};

class SearchFilterTest : public SearchIndexTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SearchFilterTest, IndexedAndScannedSearchesFindTheDesignsRowsInItsOrder) {
  const FilterCase& c = GetParam();
  const std::vector<std::string> expected = c.lookAlikeTitles.empty() ? DesignFind(c.filter) : c.lookAlikeTitles;

  EXPECT_EQ(Find(c.filter), expected) << "without a side file";
  Rebuild();
  EXPECT_EQ(Find(c.filter), expected) << "with the index";
}

INSTANTIATE_TEST_SUITE_P(
    Filters, SearchFilterTest,
    ::testing::Values(
        FilterCase{{"AsciiOtherCase"}, L"meeting notes", {}}, FilterCase{{"AsciiInBody"}, L"AGENDA", {}},
        FilterCase{{"Japanese"}, L"お花見", {}}, FilterCase{{"JapaneseInBody"}, L"満開でした", {}},
        FilterCase{{"HalfWidthKana"}, L"ｶﾀｶﾅ", {}},
        // The index folds full-width letters; LIKE (and so the search) does not.
        FilterCase{{"FullWidthLettersKeepTheirCase"}, L"ａｂｃ全角", {}}, FilterCase{{"FullWidthExact"}, L"ＡＢＣ全", {}},
        FilterCase{{"PercentIsText"}, L"100%", {}}, FilterCase{{"PercentAlone"}, L"%", {}},
        FilterCase{{"UnderscoreIsText"}, L"a_b", {}}, FilterCase{{"UnderscoreAlone"}, L"_", {}},
        FilterCase{{"OneCharacter"}, L"a", {}}, FilterCase{{"TwoCharacters"}, L"花見", {}},
        FilterCase{{"DoubleQuote"}, L"\"hi\"", {}}, FilterCase{{"Emoji"}, L"😀 Th", {}},
        FilterCase{{"OneMinute"}, L"minute twin", {}}, FilterCase{{"Nothing"}, L"カワセミ", {}},
        FilterCase{{"LongerThanSixteenTrigrams"}, L"です。ｶﾀｶﾅもOKです、また連絡しますね", {}},
        // U+301C typed by an input method finds the site's U+FF5E, and back.
        FilterCase{{"WaveDashFindsFullwidthTilde"}, L"おひさ〜", {"近況", "おひさ～"}},
        FilterCase{{"FullwidthTildeFindsWaveDash"}, L"おひさ～", {"近況", "おひさ～"}},
        FilterCase{{"CentSigns"}, L"¢1と￠2", {"値段"}}, FilterCase{{"MinusSigns"}, L"－5と−6", {"値段"}},
        FilterCase{{"DoubleBars"}, L"∥と‖", {"値段"}}, FilterCase{{"Dashes"}, L"―と—", {"値段"}},
        FilterCase{{"ShortLookAlike"}, L"～", {"近況", "おひさ～"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SearchFold, FoldsAsciiLettersAndEachLookAlikePairOnly) {
  EXPECT_EQ(FoldForSearch(u"AZaz09"), u"azaz09");
  EXPECT_EQ(FoldForSearch(u"～－∥￠￡￢―"), u"〜−‖¢£¬—");
  EXPECT_EQ(FoldForSearch(u"〜−‖¢£¬—"), u"〜−‖¢£¬—");
  EXPECT_EQ(FoldForSearch(u"ＡÄ"), u"ＡÄ");  // the design's LIKE folds ASCII only
  EXPECT_TRUE(SearchTextContains(u"Say HELLO", u"hello"));
  EXPECT_FALSE(SearchTextContains(u"hell", u"hello"));
  EXPECT_EQ(SearchCharacterCount(u"a😀b"), 3u);
}

// ---- used only while in step -------------------------------------------------

// A change behind the index's back that keeps the figures it checks (a title
// rewritten in place) shows that a filter of three characters or more is
// answered from the index, and a shorter one from the archive.
TEST_F(SearchIndexTest, FiltersOfThreeCharactersOrMoreUseTheIndex) {
  Rebuild();
  ASSERT_EQ(RawDb(archive).exec("UPDATE mixi_inbox SET title = 'カワセミ' WHERE title = '近況';"), SQLITE_OK);
  EXPECT_EQ(Index().Check(), Health::InStep);
  EXPECT_TRUE(Find(L"カワセミ").empty());                        // the index has no such trigram
  EXPECT_EQ(Find(L"セミ"), (std::vector<std::string>{"カワセミ"}));  // read from the archive
}

TEST_F(SearchIndexTest, RowsAnotherProgramAddedMakeItStaleUntilRebuilt) {
  Rebuild();
  {
    RawDb other(archive);
    ASSERT_EQ(other.exec("INSERT INTO mixi_inbox SELECT x'0102030405060708090a0b0c0d0e0f10', 1, 'カワセミの写真', "
                         "'2014/01/01 00:00', 'body';"),
              SQLITE_OK);
  }
  EXPECT_EQ(Index().Check(), Health::Stale);
  EXPECT_EQ(Find(L"カワセミ"), (std::vector<std::string>{"カワセミの写真"}));  // read from the archive

  Rebuild();
  EXPECT_EQ(Find(L"カワセミ"), (std::vector<std::string>{"カワセミの写真"}));
}

TEST_F(SearchIndexTest, AMissingOrDamagedSideFileLeavesTheSearchWorking) {
  EXPECT_EQ(Index().Check(), Health::Missing);
  const auto expected = DesignFind(L"meeting");
  EXPECT_EQ(Find(L"meeting"), expected);

  storetest::WriteFile(SideFile(), std::string(8192, 'x'));
  EXPECT_EQ(Index().Check(), Health::Unreadable);
  EXPECT_EQ(Find(L"meeting"), expected);

  // A database of another layout is stale too.
  fs::remove(SideFile());
  ASSERT_EQ(RawDb(SideFile()).exec("PRAGMA encoding = 'UTF-16le'; CREATE TABLE other (x);"), SQLITE_OK);
  EXPECT_EQ(Index().Check(), Health::Stale);
  EXPECT_EQ(Find(L"meeting"), expected);

  Rebuild();
  EXPECT_EQ(Find(L"meeting"), expected);
}

// SQLite attaches only a side file of the archive's own text encoding; an
// archive another program made in UTF-8 gets a side file in UTF-8.
TEST(SearchIndexEncoding, AnArchiveInUtf8GetsAnIndexItCanUse) {
  TempDir dir;
  const fs::path archive = dir.file("mixi_001.db");
  ASSERT_EQ(RawDb(archive).exec("PRAGMA encoding = 'UTF-8'; CREATE TABLE t (x);"), SQLITE_OK);
  CMixiArchive store(archive.wstring());
  ASSERT_TRUE(store.open());
  ASSERT_TRUE(store.insertUser(1, L"u"));
  ASSERT_TRUE(store.insertInboxMessage(TestId(1), 1, L"カワセミ", L"2010/01/01 00:00", L"b"));
  const CSearchIndex index(archive.wstring());
  ASSERT_TRUE(index.Rebuild());
  EXPECT_EQ(index.Check(), Health::InStep);
  ASSERT_TRUE(store.insertInboxMessage(TestId(2), 1, L"カワセミ 2", L"2010/01/02 00:00", L"b"));
  EXPECT_EQ(index.Check(), Health::InStep);
  VectorListItems items;
  OwnedMessageIds ids;
  store.findInbox(&items, ids, L"カワセミ");
  EXPECT_EQ(items.size(), 2u);
}

TEST_F(SearchIndexTest, TheSideFileIsPrivateAndNothingElseIsLeftBeside) {
  Rebuild();
  struct stat info {};
  ASSERT_EQ(stat(SideFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mixi_001.db", "mixi_001.search.db"}));
}

// ---- the program's own changes keep it in step --------------------------------

TEST_F(SearchIndexTest, InsertDeleteAndReplaceKeepItInStep) {
  Rebuild();
  Insert(100, Row{L"カワセミ", L"2015/01/01 00:00", L"new"});
  EXPECT_EQ(Index().Check(), Health::InStep);
  EXPECT_EQ(Find(L"カワセミ"), (std::vector<std::string>{"カワセミ"}));

  // The newest row (the largest row id) goes, and then an older one.
  ASSERT_TRUE(Archive().deleteInboxMessage(TestId(100)));
  EXPECT_EQ(Index().Check(), Health::InStep);
  EXPECT_TRUE(Find(L"カワセミ").empty());
  ASSERT_TRUE(Archive().deleteInboxMessage(TestId(2)));
  EXPECT_EQ(Index().Check(), Health::InStep);
  EXPECT_TRUE(Find(L"お花見").empty());

  ASSERT_TRUE(Archive().replaceInboxMessage(TestId(1), 1, L"Meeting moved", L"2010/01/02 03:04", L"to Friday"));
  EXPECT_EQ(Index().Check(), Health::InStep);
  EXPECT_EQ(Find(L"friday"), (std::vector<std::string>{"Meeting moved"}));
  EXPECT_TRUE(Find(L"agenda").empty());
  EXPECT_EQ(Find(L"meeting"), DesignFind(L"meeting"));

  // The outbox has an index of its own.
  ASSERT_TRUE(Archive().insertOutboxMessage(TestId(200), 1, L"送ったカワセミ", L"2015/01/01 00:00", L"b"));
  EXPECT_EQ(Index().Check(), Health::InStep);
  VectorListItems items;
  OwnedMessageIds ids;
  Archive().findOutbox(&items, ids, L"カワセミ");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(Find(L"送った").empty());
}

TEST_F(SearchIndexTest, WithoutASideFileChangesCreateNone) {
  Insert(100, Row{L"カワセミ", L"2015/01/01 00:00", L"new"});
  ASSERT_TRUE(Archive().deleteInboxMessage(TestId(100)));
  EXPECT_FALSE(fs::exists(SideFile()));
}

// ---- a side file that cannot be written ---------------------------------------

// The folder gives nobody the right to write: no index can be made there, and
// the search goes on reading the archive.
TEST_F(SearchIndexTest, AReadOnlyFolderLeavesTheSearchReadingTheArchive) {
  using fs::perms;
  fs::permissions(archive, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  fs::permissions(dir.path(), perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                  perms::others_read | perms::others_exec);
  const auto expected = DesignFind(L"お花見");
  NobodysFileAccess nobody;
  EXPECT_THROW(Index().Rebuild(), std::system_error);
  EXPECT_EQ(Find(L"お花見"), expected);
  nobody.End();
  EXPECT_FALSE(fs::exists(SideFile()));
}

// A side file the program cannot change while it changes the archive is
// removed, so that it is built anew rather than trusted.
TEST_F(SearchIndexTest, ASideFileThatMissedAChangeIsRemoved) {
  Rebuild();
  using fs::perms;
  fs::permissions(archive, perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                               perms::others_read | perms::others_write);
  fs::permissions(SideFile(), perms::owner_read | perms::group_read | perms::others_read);
  fs::permissions(dir.path(), perms::all);
  {
    NobodysFileAccess nobody;
    Insert(100, Row{L"カワセミ", L"2015/01/01 00:00", L"new"});  // the archive is written all the same
  }
  EXPECT_EQ(Index().Check(), Health::Missing);
  EXPECT_EQ(Find(L"カワセミ"), (std::vector<std::string>{"カワセミ"}));
}

// ---- the background rebuild -----------------------------------------------------

TEST_F(SearchIndexTest, TheBuilderBringsTheIndexInStepInTheBackground) {
  CSearchIndexBuilder builder(archive.wstring());
  builder.RebuildWhenNeeded();
  builder.Wait();
  EXPECT_EQ(builder.LastFailure(), "");
  EXPECT_EQ(Index().Check(), Health::InStep);
  builder.RebuildWhenNeeded();  // in step: nothing to do
  EXPECT_FALSE(builder.Running());
}

TEST_F(SearchIndexTest, ABuilderThatGoesMidwayLeavesNoHalfFile) {
  ASSERT_EQ(RawDb(archive).exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                                "INSERT INTO mixi_inbox SELECT randomblob(16), 1, '量', '2016/01/01 00:00', "
                                "'本文 ' || i FROM n;"),
            SQLITE_OK);
  {
    CSearchIndexBuilder builder(archive.wstring());
    builder.RebuildWhenNeeded();
  }  // stopped at its next step of rows, or done
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "mixi_001.db" || name == "mixi_001.search.db") << name;
  }
  const Health health = Index().Check();
  EXPECT_TRUE(health == Health::Missing || health == Health::InStep);
}

}  // namespace
