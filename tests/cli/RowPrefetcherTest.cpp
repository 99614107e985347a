// The read-ahead that formats on both threads: whichever thread formats a
// batch, the bytes come out in the archive's order, and a failure to format
// reaches the caller unless the other thread could do the work.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "cli/CRowPrefetcher.h"
#include "platform/TextConvert.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/TempDir.h"

namespace {

using Box = CArchiveReader::Box;

constexpr int kMessages = 600;  // many batches, more than the read-ahead holds

// One line per row, "<title>\n", noting which threads formatted. On the
// caller's thread it first waits (a while at most) for the reader to have
// tried a batch: the reader then has to get ahead, which it does only by
// formatting, so both threads surely take part.
class TitleFormatter : public CMessageFormatter {
 public:
  enum class Fails { Never, OffCallerThread, Always };

  struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::thread::id> formatted;  // threads that formatted a batch
    int readerTries = 0;                  // batches tried off the caller's thread
  };

  TitleFormatter(Log& log, Fails fails, std::thread::id caller) : m_log(log), m_fails(fails), m_caller(caller) {}

  void Format(std::span<const CArchiveReader::Row> rows, Box, std::string& out) override {
    const bool onCaller = std::this_thread::get_id() == m_caller;
    if (m_fails == Fails::Always) throw std::runtime_error("cannot format");
    {
      std::unique_lock lock(m_log.mutex);
      if (onCaller) {
        m_log.changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_log.readerTries > 0; });
      } else {
        ++m_log.readerTries;
        m_log.changed.notify_all();
      }
    }
    if (m_fails == Fails::OffCallerThread && !onCaller) {
      out = "half-written";  // what a failure may leave behind
      throw std::runtime_error("cannot format");
    }
    {
      const std::lock_guard lock(m_log.mutex);
      m_log.formatted.insert(std::this_thread::get_id());
    }
    out.clear();
    for (const CArchiveReader::Row& row : rows) out += row.title + "\n";
  }

 private:
  Log& m_log;
  const Fails m_fails;
  const std::thread::id m_caller;
};

class RowPrefetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TestMessage> messages;
    // Stored newest first, as a retrieval stores them: the read must sort.
    for (int n = kMessages - 1; n >= 0; --n) {
      char id[33];
      std::snprintf(id, sizeof id, "%032x", n + 1);
      char date[32];
      std::snprintf(date, sizeof date, "2011/01/01 %02d:%02d", n / 60, n % 60);
      messages.push_back({Box::Inbox, id, 1, "nick", "title " + std::to_string(n), date, "body"});
    }
    for (int n = 0; n < kMessages; ++n) expected += "title " + std::to_string(n) + "\n";
    WriteArchive(dir.file("mixi_001.db").string(), messages);
  }

  // Takes every batch.
  std::string ReadAll(TitleFormatter::Fails fails) {
    const std::thread::id caller = std::this_thread::get_id();
    CRowPrefetcher prefetcher(platform::NarrowToWide(dir.file("mixi_001.db").string()), {Box::Inbox},
                              [&] { return std::make_unique<TitleFormatter>(log, fails, caller); });
    std::string bytes;
    std::size_t total = 0;
    std::size_t messages = 0;
    while (const std::string* batch = prefetcher.NextBytes(messages)) {
      bytes += *batch;
      total += messages;
    }
    EXPECT_EQ(total, static_cast<std::size_t>(kMessages));
    return bytes;
  }

  TempDir dir;
  std::string expected;
  TitleFormatter::Log log;
};

TEST_F(RowPrefetcherTest, BytesComeInOrderWhicheverThreadFormatted) {
  EXPECT_EQ(ReadAll(TitleFormatter::Fails::Never), expected);
  EXPECT_EQ(log.formatted.size(), 2u) << "the reader never helped";
}

TEST_F(RowPrefetcherTest, BatchTheReaderFailedToFormatIsFormattedByTheCaller) {
  EXPECT_EQ(ReadAll(TitleFormatter::Fails::OffCallerThread), expected);
  EXPECT_GT(log.readerTries, 0);
  EXPECT_EQ(log.formatted, std::set{std::this_thread::get_id()});
}

TEST_F(RowPrefetcherTest, FormattingFailureReachesTheCaller) {
  EXPECT_THROW(ReadAll(TitleFormatter::Fails::Always), std::runtime_error);
}

}  // namespace
