// What the terminal shows: archived texts without control characters, column
// widths of Japanese text, and the retrieval progress lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "cli/CTerminalReporter.h"
#include "cli/CTerminalText.h"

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
  CTerminalReporter reporter(out.file(), true);
  ReportRun(reporter, 25);
  const std::string text = out.text();
  EXPECT_EQ(CountLines(text), 1);  // only the end of the run closes the line
  EXPECT_NE(text.find("\r受信メッセージ取得中 25 / 25件取得 [####################] "), std::string::npos);
  EXPECT_NE(text.find("\x1b[K"), std::string::npos);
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

}  // namespace
