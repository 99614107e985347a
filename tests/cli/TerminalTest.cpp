// What the terminal shows: archived texts without control characters, column
// widths of Japanese text, and the retrieval progress lines, also those of
// the real program on a narrow pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "cli/CTerminalReporter.h"
#include "cli/CTerminalText.h"
#include "tests/cli/CliTerminal.h"
#include "tests/support/FakeMixiServer.h"
#include "tests/support/TempDir.h"

namespace {

TEST(TerminalTextTest, ControlCharactersNeverReachTheTerminal) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      // text, as a table cell, as a body (whose line breaks are LF by now)
      {"plain", "plain", "plain"},
      {"red\x1b[31m!", "red [31m!", "red\xEF\xBF\xBD[31m!"},
      {"two\nlines", "two lines", "two\nlines"},
      {"cr\rleft", "cr left", "cr\xEF\xBF\xBDleft"},
      {"tab\there", "tab here", "tab\there"},
      {"c1\xC2\x9B" "2J", "c1 2J", "c1\xEF\xBF\xBD" "2J"},
      {"del\x7f", "del ", "del\xEF\xBF\xBD"},
      {"日本語😀", "日本語😀", "日本語😀"},
  };
  for (const auto& [text, cell, body] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CTerminalText::OneLine(text), cell);
    EXPECT_EQ(CTerminalText::Body(text), body);
  }
}

TEST(TerminalTextTest, WideCharactersTakeTwoCells) {
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"abc", 3}, {"日時", 4}, {"山田 太郎", 9}, {"ｱｲｳ", 3}, {"😀", 2},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(CTerminalText::Width(text), width) << text;
  EXPECT_EQ(CTerminalText::PadRight("人", 5), "人   ");
  EXPECT_EQ(CTerminalText::PadRight("toolong", 3), "toolong");
}

TEST(TerminalTextTest, CutKeepsWholeCharactersWithinTheWidth) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"abcdef", 3, "abc"},       {"abc", 3, "abc"},   {"abc", 10, "abc"},   {"日本語", 4, "日本"},
      {"日本語", 5, "日本"},      {"日本語", 1, ""},   {"a日b", 2, "a"},     {"😀x", 2, "😀"},
      {"e\xCC\x81x", 1, "e\xCC\x81"},  // a combining accent stays with its letter
      {"", 0, ""},                {"abc", 0, ""},
  };
  for (const auto& [text, width, cut] : cases) {
    SCOPED_TRACE(std::string(text) + " / " + std::to_string(width));
    EXPECT_EQ(CTerminalText::Cut(text, width), cut);
  }
}

TEST(TerminalReporterTest, TextsAreTheDialogs) {
  EXPECT_EQ(CTerminalReporter::StatusText(StageInboxList, 12, 0), "受信メッセージリスト取得中 12件");
  EXPECT_EQ(CTerminalReporter::StatusText(StageOutboxMessages, 12, 3), "送信メッセージ取得 3 / 12件取得");
  EXPECT_EQ(CTerminalReporter::StatusText(StageError, 0, 0), "メッセージ取得中にエラーが発生しました。");
  EXPECT_EQ(CTerminalReporter::Bar(5, 10, 10), "[#####-----]");
  EXPECT_EQ(CTerminalReporter::Bar(0, 0, 4), "[----]");
  EXPECT_EQ(CTerminalReporter::Bar(12, 10, 4), "[####]");
  EXPECT_EQ(CTerminalReporter::Elapsed(std::chrono::seconds(75)), "01:15");
}

// Everything a reporter wrote, through a memory stream.
class CapturedOutput {
 public:
  CapturedOutput() : m_file(open_memstream(&m_buffer, &m_size)) {}
  ~CapturedOutput() {
    if (m_file != nullptr) std::fclose(m_file);
    std::free(m_buffer);
  }
  std::FILE* file() { return m_file; }
  std::string text() {
    std::fflush(m_file);
    return std::string(m_buffer, m_size);
  }

 private:
  char* m_buffer = nullptr;
  std::size_t m_size = 0;
  std::FILE* m_file;
};

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

void ReportRun(CTerminalReporter& reporter, int messages) {
  reporter.MarkRunning();
  reporter.ShowProgress(StageStart, 0, 0);
  reporter.ShowProgress(StageInboxList, 0, 0);
  reporter.ShowProgress(StageInboxList, 20, 0);
  reporter.ShowProgress(StageInboxList, messages, 0);
  reporter.ShowProgress(StageInboxMessages, messages, 0);
  for (int done = 1; done <= messages; ++done) reporter.ShowProgress(StageInboxMessages, messages, done);
  reporter.ShowProgress(StageOutboxList, 0, 0);
  reporter.ShowProgress(StageOutboxMessages, 0, 0);
  reporter.ShowProgress(StageFinished, 0, 0);
  reporter.MarkFinished();
}

TEST(TerminalReporterTest, PlainOutputHasALinePerStageAndPerTenMessages) {
  const std::pair<int, int> cases[] = {
      // messages, lines: 6 stage changes, one per ten messages, one for the last
      {0, 6}, {9, 7}, {10, 7}, {25, 9},
  };
  for (const auto& [messages, lines] : cases) {
    SCOPED_TRACE(messages);
    CapturedOutput out;
    CTerminalReporter reporter(out.file(), false);
    ReportRun(reporter, messages);
    const std::string text = out.text();
    EXPECT_EQ(CountLines(text), lines) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("] メッセージ取得終了\n"), std::string::npos);
    EXPECT_TRUE(reporter.finished());
    EXPECT_EQ(reporter.lastStage(), StageFinished);
  }
}

TEST(TerminalReporterTest, OnATerminalOneLineRewritesItself) {
  CapturedOutput out;
  CTerminalReporter reporter(out.file(), true, 80);
  ReportRun(reporter, 25);
  const std::string text = out.text();
  EXPECT_EQ(CountLines(text), 1);  // only the end of the run closes the line
  EXPECT_NE(text.find("\r受信メッセージ取得中 25 / 25件取得 [####################] "), std::string::npos);
  EXPECT_NE(text.find("\x1b[K"), std::string::npos);
}

// The live line never reaches the terminal's last column: the bar goes
// first, then the status text is cut; the clock stays to the last.
TEST(TerminalReporterTest, TheLiveLineFitsTheTerminal) {
  const std::string status = "受信メッセージ取得 3 / 25件取得";  // 31 cells
  const std::string bar = CTerminalReporter::Bar(3, 25, 20) + " ";  // 23 cells
  const std::pair<int, std::string> cases[] = {
      {80, status + " " + bar + "00:07"},
      {61, status + " " + bar + "00:07"},  // 60 cells: just fits
      {60, status + " 00:07"},
      {38, status + " 00:07"},
      {37, "受信メッセージ取得 3 / 25件取 00:07"},
      {35, "受信メッセージ取得 3 / 25件 00:07"},  // the wide 取 would stick out
      {10, "受 00:07"},
      {8, "00:07"},
      {5, "00:0"},
      {1, "0"},
  };
  for (const auto& [columns, line] : cases) {
    SCOPED_TRACE(columns);
    const std::string fitted = CTerminalReporter::FitLine(status, bar, "00:07", columns);
    EXPECT_EQ(fitted, line);
    EXPECT_LE(CTerminalText::Width(fitted), std::max(columns - 1, 1));
  }
}

// Between two reports (a slow page) the caller's waiting loop refreshes the
// line: the clock moves on, and nothing is written while it stands.
TEST(TerminalReporterTest, RefreshMovesTheClockOnATerminalOnly) {
  CapturedOutput terminalOut, logOut;
  CTerminalReporter terminal(terminalOut.file(), true, 40);
  CTerminalReporter log(logOut.file(), false, 40);
  for (CTerminalReporter* reporter : {&terminal, &log}) {
    reporter->MarkRunning();
    reporter->ShowProgress(StageInboxMessages, 25, 3);
  }
  const std::string terminalFirst = terminalOut.text(), logFirst = logOut.text();
  terminal.Refresh();
  EXPECT_EQ(terminalOut.text(), terminalFirst);  // the same second: nothing new

  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  terminal.Refresh();
  log.Refresh();
  // The whole line within 39 cells, the bar left out; the clock at 00:01 (or
  // later, on a slow machine).
  const std::string added = terminalOut.text().substr(terminalFirst.size());
  const std::string line = "\r受信メッセージ取得中 3 / 25件取得 00:0";
  EXPECT_EQ(added.substr(0, line.size()), line) << added;
  EXPECT_NE(added, line + "0\x1b[K");
  EXPECT_TRUE(added.ends_with("\x1b[K")) << added;
  EXPECT_EQ(logOut.text(), logFirst);

  terminal.MarkFinished();
  const std::string finished = terminalOut.text();
  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  terminal.Refresh();
  EXPECT_EQ(terminalOut.text(), finished);  // the line is closed
}

TEST(TerminalReporterTest, TheSummarySaysWhatTheRunDidPerBox) {
  CRunRecord::BoxRun inbox;
  inbox.box = "inbox";
  inbox.counts = {.listed = 44, .already = 40, .stored = 3, .failed = 1, .pagesFailed = 0};
  CRunRecord::BoxRun outbox;
  outbox.box = "outbox";
  outbox.counts = {.listed = 2, .already = 2, .stored = 0, .failed = 0, .pagesFailed = 2};
  EXPECT_EQ(CTerminalReporter::SummaryText({inbox, outbox}),
            "inbox: 3 stored, 40 already archived, 1 missing; "
            "outbox: 0 stored, 2 already archived, 0 missing, 2 list page(s) missing");
  EXPECT_EQ(CTerminalReporter::SummaryText({}), "no box was handled");

  // The last line, after the live line is closed.
  CapturedOutput out;
  CTerminalReporter reporter(out.file(), true, 40);
  ReportRun(reporter, 3);
  reporter.ShowSummary({inbox});
  const std::string text = out.text();
  EXPECT_TRUE(text.ends_with("\x1b[K\ninbox: 3 stored, 40 already archived, 1 missing\n")) << text;
}

TEST(TerminalReporterTest, RemembersWhereAFailedRunFailed) {
  CapturedOutput out;
  CTerminalReporter reporter(out.file(), false);
  reporter.MarkRunning();
  reporter.ShowProgress(StageStart, 0, 0);
  reporter.ShowProgress(StageError, 0, 0);
  reporter.MarkFinished();
  EXPECT_EQ(reporter.lastStage(), StageError);
  EXPECT_EQ(reporter.stageBeforeLast(), StageStart);
}

// Everything the child writes to its terminal until it closes it.
std::string ReadToEnd(int master) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen;
}

// What the terminal shows as one line each: the text between two carriage
// returns or line feeds, without the erase sequence.
std::vector<std::string> ScreenLines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : output) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& text : lines) {
    for (std::size_t at = text.find("\x1b[K"); at != std::string::npos; at = text.find("\x1b[K")) text.erase(at, 3);
  }
  return lines;
}

// A retrieval on a terminal 40 columns wide: every rewrite of the live line
// stays within 39 cells, so the terminal never wraps it.
TEST(TerminalProgressTest, TheLiveLineOfARunFitsANarrowTerminal) {
  FakeMixiServer site;
  site.SetCredentials("me@example.com", "secret");
  for (int n = 0; n < 12; ++n) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", 0xbee000 + n);
    site.AddMessage(FakeMixiServer::Box::Inbox, {id, 7, "ゆうこ", "件名", 2009, 1, 2, 3, n, {"本文"}});
  }
  TempDir dir;
  std::ofstream(dir.file("pavoke.ini")) << "[Account]\nEmail=me@example.com\nPassword=secret\n";
  const std::string settings = dir.file("pavoke.ini").string();
  const std::string archive = dir.file("mixi_001.db").string();
  const std::string server = "127.0.0.1:" + std::to_string(site.port());

  CliTerminal terminal({"retrieve", "--settings", settings, "--archive", archive, "--test-server", server,
                        "--test-pause-ms", "20"},
                       40);
  ASSERT_GE(terminal.child(), 0);
  const std::string output = ReadToEnd(terminal.master());
  const int status = terminal.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

  // The live line ends in its clock ("00:01"); a line after the run may not.
  const auto isLive = [](const std::string& line) {
    return line.size() >= 5 && std::isdigit(static_cast<unsigned char>(line[line.size() - 5])) &&
           line[line.size() - 3] == ':';
  };
  std::vector<std::string> live;
  for (const std::string& line : ScreenLines(output)) {
    if (isLive(line)) live.push_back(line);
  }
  ASSERT_GE(live.size(), 12u) << output;  // a rewrite per message at least
  bool messageStage = false;
  for (const std::string& line : live) {
    EXPECT_LE(CTerminalText::Width(line), 39) << line;
    messageStage |= line.find("12件取得") != std::string::npos;
  }
  EXPECT_TRUE(messageStage) << output;
  EXPECT_NE(live.back().find("メッセージ取得終了"), std::string::npos) << output;
}

}  // namespace
