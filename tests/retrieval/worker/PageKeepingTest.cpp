// The page file a run writes beside the archive: exactly the list and
// message pages it received, as received, nothing of the sign-in; a crash
// mid-append; keeping turned off; a page file that cannot be written.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "store/CPageFile.h"
#include "store/CPageFileReader.h"
#include "store/CRunRecord.h"
#include "store/WarcRecord.h"
#include "tests/retrieval/worker/WorkerFixture.h"

namespace {

using Fault = FakeMixiServer::Fault;

struct KeptResponse {
  std::string target;  // path and query
  std::string head;
  std::string payload;
  std::string rawRecord;  // the whole record as written, to look for what must not be there
};

class PageKeepingTest : public WorkerFixture {
 protected:
  std::filesystem::path PageFile() const { return std::filesystem::path(CPageFile::PathFor(archive.wstring())); }

  std::vector<KeptResponse> ReadKept() const {
    std::vector<KeptResponse> kept;
    CPageFileReader reader(PageFile().wstring());
    WarcRecord record;
    const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
    while (reader.Next(record)) {
      std::string raw;
      for (const auto& [name, value] : record.headers) raw += name + ": " + value + "\n";
      raw += record.block;
      const std::string* type = record.Header("WARC-Type");
      if (type == nullptr || *type != "response") continue;
      EXPECT_TRUE(PayloadDigestMatches(record));
      const std::string* uri = record.Header("WARC-Target-URI");
      EXPECT_TRUE(uri != nullptr && uri->starts_with(origin));
      const HttpMessageParts parts = SplitHttpMessage(record.block);
      kept.push_back({uri ? uri->substr(origin.size()) : "", std::string(parts.head), std::string(parts.payload), raw});
    }
    return kept;
  }

  // What the site answered, page by page, in request order (the sign-in left out).
  std::vector<FakeMixiServer::LoggedRequest> PageRequests() const {
    std::vector<FakeMixiServer::LoggedRequest> pages;
    for (const auto& request : site.Requests()) {
      if (request.target != Login()) pages.push_back(request);
    }
    return pages;
  }
};

struct KeepCase {
  const char* name;
  std::function<void(FakeMixiServer&)> arrange;
  // Called at every progress report of the run.
  std::function<void(FakeMixiServer&, const RecordingReporter&)> duringRun;
  // What the kept head of the message page of inbox message 2 must hold.
  const char* headHolds;
  int signIns = 1;
};

class PageKeepingCaseTest : public PageKeepingTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(PageKeepingCaseTest, RunKeepsExactlyThePagesItReceivedAsReceived) {
  AddMessages(Box::Inbox, 1, 3);
  AddMessages(Box::Outbox, 4, 4);
  GetParam().arrange(site);
  Run(false, [&](RecordingReporter& r, TThreadHandle&) { GetParam().duringRun(site, r); });
  ASSERT_EQ(reporter.lastStage, StageFinished);
  EXPECT_EQ(site.CountRequests(Login()), GetParam().signIns);

  const std::vector<KeptResponse> kept = ReadKept();
  const auto pages = PageRequests();
  ASSERT_EQ(kept.size(), pages.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(pages[i].target);
    EXPECT_EQ(kept[i].target, pages[i].target);
    if (!pages[i].page.empty()) {
      EXPECT_EQ(kept[i].payload, pages[i].page);  // byte for byte
    }
    EXPECT_EQ(kept[i].rawRecord.find("p&ss"), std::string::npos);
    EXPECT_EQ(kept[i].rawRecord.find("p%26ss"), std::string::npos);
    EXPECT_EQ(kept[i].rawRecord.find("session="), std::string::npos);
    EXPECT_EQ(kept[i].rawRecord.find("tracker="), std::string::npos);
    EXPECT_EQ(kept[i].rawRecord.find("Transfer-Encoding"), std::string::npos);
  }
  for (const KeptResponse& response : kept) {
    if (response.target == View(Box::Inbox, 2)) {
      EXPECT_NE(response.head.find(GetParam().headHolds), std::string::npos) << response.head;
    }
  }
}

void Nothing(FakeMixiServer&) {}
void NothingDuringTheRun(FakeMixiServer&, const RecordingReporter&) {}

INSTANTIATE_TEST_SUITE_P(
    Runs, PageKeepingCaseTest,
    ::testing::Values(
        KeepCase{"PlainRun", Nothing, NothingDuringTheRun, "HTTP/1.1 200 OK\r\n"},
        KeepCase{"ChunkedPageWithACookie",
                 [](FakeMixiServer& site) { site.SetFault(View(Box::Inbox, 2), Fault::ChunkedWithCookie, 1); },
                 NothingDuringTheRun, "\r\nContent-Length: "},
        KeepCase{"ServerError",
                 [](FakeMixiServer& site) { site.SetFault(View(Box::Inbox, 2), Fault::Status500, 1); },
                 NothingDuringTheRun, "HTTP/1.1 500 "},
        // Message 3 is fetched first; then the site drops the sign-in. The
        // form page message 2's request gets is kept, the new sign-in is not.
        KeepCase{"LapsedSession", Nothing,
                 [](FakeMixiServer& site, const RecordingReporter& r) {
                   if (r.lastStage == StageInboxMessages && r.lastDone == 1 && site.CountRequests(Login()) == 1) {
                     site.ExpireSessions();
                   }
                 },
                 "HTTP/1.1 200 OK\r\n", 2}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PageKeepingTest, CrashMidAppendLeavesEarlierRecordsAndTheNextRunAppendsAfterThem) {
  AddMessages(Box::Inbox, 1, 2);
  Run();
  const std::size_t firstRun = ReadKept().size();
  ASSERT_EQ(firstRun, 4u);  // inbox list, two messages, outbox list
  // A crash inside the last record's member: its end never reached the disk.
  std::filesystem::resize_file(PageFile(), std::filesystem::file_size(PageFile()) - 7);
  {
    CPageFileReader reader(PageFile().wstring());
    WarcRecord record;
    EXPECT_THROW(
        {
          while (reader.Next(record)) {
          }
        },
        std::exception);
  }

  site.ClearRequests();
  AddMessages(Box::Inbox, 3, 3);
  Run();
  ASSERT_EQ(reporter.lastStage, StageFinished);
  const std::vector<KeptResponse> kept = ReadKept();  // reads to the end without a damaged member
  ASSERT_EQ(kept.size(), firstRun - 1 + PageRequests().size());
  EXPECT_EQ(kept[firstRun - 1].target, List(Box::Inbox, 1));  // the second run's first page follows
}

TEST_F(PageKeepingTest, KeepingTurnedOffKeepsNothing) {
  AddMessages(Box::Inbox, 1, 2);
  keepPages = false;
  Run();
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 2));
  EXPECT_FALSE(std::filesystem::exists(PageFile()));
}

TEST_F(PageKeepingTest, PageFileThatCannotBeWrittenNeverFailsTheRun) {
  AddMessages(Box::Inbox, 1, 2);
  std::filesystem::create_directory(PageFile());  // in the way of the file
  Run();
  EXPECT_EQ(reporter.lastStage, StageFinished);
  EXPECT_EQ(ListedIds(Box::Inbox), IdsOf(1, 2));
  CRunRecord record(CRunRecord::FileNameFor(archive.wstring()));
  record.open();
  const auto runs = record.lastRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].notes.size(), 1u);  // told once, not once per page
  EXPECT_NE(runs[0].notes[0].find("pages were not kept"), std::string::npos) << runs[0].notes[0];
}

}  // namespace
