/*
 * Builds the harness for the worker tests. The fixture fills the fake site with generated
 * messages, runs the retrieval worker against it and reads the results back from the real archive.
 * `RecordingReporter` stores each report so a test can check the last stage and the outcome.
 * `IdOf` gives every message number a fixed id, so the sets from `IdsOf` can be compared with what
 * `ListedIds` reads back. `Run` waits on the worker from the calling thread, and that wait is also
 * what serves the worker's reports.
 */
#include "tests/retrieval/worker/WorkerFixture.h"

#include <cstdio>
#include <list>

#include "ids/MessageId.h"
#include "platform/TextConvert.h"
#include "retrieval/TRetrieveMessageFromMixiThread.h"
#include "store/CMixiArchive.h"
#include "store/OwnedMessageIds.h"
#include "store/VectorListItems.h"

namespace {
constexpr const char* kEmail = "me@example.com";
// The '&' and '=' must be escaped when the form is sent; the page-keeping tests search kept
// records for both "p&ss" and "p%26ss".
constexpr const char* kPassword = "p&ss=1";
}  // namespace

void RecordingReporter::ShowProgress(RetrieveStage stage, int listCount, int doneCount) {
  lastStage = stage;
  lastList = listCount;
  lastDone = doneCount;
  // The hook runs after the fields are updated, so it sees this report's values.
  if (onProgress) onProgress(stage, listCount, doneCount);
}

std::string RecordingReporter::LastStageText() const {
  // At the finished stage the text depends on which ids and list pages failed; any other stage has
  // a fixed text.
  const std::wstring text = lastStage == StageFinished
                                ? FinishedStageText(outcome.FailedIds(), outcome.FailedListPages())
                                : RetrieveStageText(lastStage);
  return platform::WideToNarrow(text);
}

std::string WorkerFixture::IdOf(int n) {
  char id[33];
  // 8 hex digits of 0x2000+n, 20 zeros and 4 hex digits of n make 32 characters plus the
  // terminator; for n=3 this gives "00002003", the zeros, then "0003".
  std::snprintf(id, sizeof id, "%08x00000000000000000000%04x", 0x2000 + n, n);
  return id;
}

FakeMixiServer::Message WorkerFixture::MakeMessage(int n) {
  FakeMixiServer::Message m;
  m.id = IdOf(n);
  // Senders rotate through users 200 to 204 as n grows.
  m.userId = 200 + n % 5;
  m.nickname = "送り主" + std::to_string(m.userId);
  m.title = "件名 " + std::to_string(n);
  m.year = 2010;
  m.month = 3;
  // n counts minutes from midnight of March 1: n=75 gives day 1, hour 1, minute 15, so every
  // message has its own time.
  m.day = 1 + n / 1440;
  m.hour = (n / 60) % 24;
  m.minute = n % 60;
  // Every body holds "本文 ", which the search index test looks for.
  m.bodyLines = {"本文 " + std::to_string(n)};
  return m;
}

std::set<std::string> WorkerFixture::IdsOf(int first, int last) {
  std::set<std::string> ids;
  for (int n = first; n <= last; ++n) ids.insert(IdOf(n));
  return ids;
}

WorkerFixture::WorkerFixture() {
  archive = dir.file("mixi_001.db");
  site.SetCredentials(kEmail, kPassword);
}

void WorkerFixture::AddMessages(Box box, int first, int last) {
  for (int n = first; n <= last; ++n) site.AddMessage(box, MakeMessage(n));
}

RetrieveSettings WorkerFixture::Settings() const {
  RetrieveSettings settings;
  settings.account = Credentials{kEmail, kPassword};
  settings.archiveFileName = archive.wstring();
  settings.host = L"127.0.0.1";
  // A test-set port overrides the site's port, for example a port where nothing listens.
  settings.port = port != 0 ? port : static_cast<std::uint16_t>(site.port());
  settings.pause = std::chrono::milliseconds(5);
  settings.keepPages = keepPages;
  return settings;
}

void WorkerFixture::Run(bool quick, const std::function<void(RecordingReporter&, TThreadHandle&)>& hook) {
  reporter = RecordingReporter();
  // Created suspended, so the progress hook is in place before any report arrives.
  auto* worker = new TRetrieveMessageFromMixiThread(true, reporter, Settings());  // frees itself
  // The handle is copied now because the worker deletes itself when it ends.
  TThreadHandle handle = worker->Handle();
  // The lambda captures the local handle by reference, so onProgress is cleared below before `Run`
  // returns.
  if (hook) reporter.onProgress = [&](RetrieveStage, int, int) { hook(reporter, handle); };
  worker->SetMode(quick ? ModeQuick : ModeFull);
  worker->Resume();
  // Waiting here on the main thread also serves the worker's synchronized reports.
  ASSERT_TRUE(handle.WaitFor(std::chrono::seconds(90))) << "the run did not end";
  reporter.onProgress = nullptr;
  // A run must report its end exactly once.
  EXPECT_EQ(reporter.finishedReports, 1);
}

std::set<std::string> WorkerFixture::ListedIds(Box box) const {
  CMixiArchive store(archive.wstring());
  VectorListItems items;
  OwnedMessageIds ids;
  box == Box::Inbox ? store.listInbox(&items, ids) : store.listOutbox(&items, ids);
  std::set<std::string> texts;
  for (const MessageId* id : ids) {
    std::string text;
    MessageIdToString(*id, text);
    texts.insert(text);
  }
  return texts;
}

std::vector<std::string> WorkerFixture::Targets(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const auto& target : site.Targets()) {
    // A match at position 0 means the target starts with the prefix.
    if (target.rfind(prefix, 0) == 0) matching.push_back(target);
  }
  return matching;
}

std::string Login() { return FakeMixiServer::kLoginTarget; }
std::string List(Box box, int page) { return FakeMixiServer::ListTarget(box, page); }
std::string View(Box box, int n) { return FakeMixiServer::MessageTarget(box, WorkerFixture::IdOf(n)); }
