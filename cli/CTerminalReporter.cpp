/*
 * Shows a retrieval's progress through the CRetrieveReporter callbacks. ShowProgress stores the
 * stage and counts. On a terminal it redraws one live line with WriteLive; otherwise WritePlain
 * writes a timestamped line on each stage change and at some message counts. Refresh redraws the
 * live line only when the clock text has changed. MarkFinished and ShowSummary end an open live
 * line with a newline first, so later output starts on a fresh line. The static text helpers are
 * what WriteLive combines.
 */
#include "cli/CTerminalReporter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "cli/CTerminalText.h"
#include "platform/TextConvert.h"

namespace {

// The bar is always 20 cells wide, and the plain output adds a line every 10 messages.
constexpr int kBarWidth = 20;
constexpr int kPlainEvery = 10;
constexpr int kDefaultColumns = 80;

bool IsMessageStage(RetrieveStage stage) { return stage == StageInboxMessages || stage == StageOutboxMessages; }
bool IsListStage(RetrieveStage stage) { return stage == StageInboxList || stage == StageOutboxList; }

std::string BoxSummary(const CRunRecord::BoxRun& box) {
  const CRunRecord::BoxCounts& c = box.counts;
  std::string text = box.box + ": " + std::to_string(c.stored) + " stored, " + std::to_string(c.already) +
                     " already archived, " + std::to_string(c.failed) + " missing";
  if (c.pagesFailed > 0) text += ", " + std::to_string(c.pagesFailed) + " list page(s) missing";
  return text;
}

}  // namespace

CTerminalReporter::CTerminalReporter(std::FILE* out, bool isTerminal, int columns)
    : m_out(out), m_isTerminal(isTerminal), m_columns(columns) {}

std::string CTerminalReporter::StatusText(RetrieveStage stage, int listCount, int doneCount,
                                          const RunOutcome& outcome) {
  // The finished stage's text depends on the failed ids and list pages in the outcome; every other
  // stage has a fixed text.
  std::wstring text = stage == StageFinished ? FinishedStageText(outcome.FailedIds(), outcome.FailedListPages())
                                             : RetrieveStageText(stage);
  // List stages show how many messages were listed, and message stages show how many were handled
  // out of those.
  if (IsListStage(stage)) text += L" " + ListCountText(listCount);
  if (IsMessageStage(stage)) text += L" " + DoneCountText(doneCount, listCount);
  return platform::WideToNarrow(text);
}

std::string CTerminalReporter::Bar(int done, int total, int width) {
  // Example: 7 of 20 at width 20 fills 7 cells. The product is taken in long long so a large done
  // × width cannot overflow int, done above total is clamped to width, and a total of 0 gives an
  // empty bar.
  const int filled = total > 0 ? std::min(width, static_cast<int>(static_cast<long long>(done) * width / total)) : 0;
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '-');
  bar += ']';
  return bar;
}

std::string CTerminalReporter::Elapsed(std::chrono::steady_clock::duration elapsed) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  char text[32];
  // Minutes are not wrapped into hours: 3725 seconds show as "62:05".
  std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

std::string CTerminalReporter::SummaryText(const std::vector<CRunRecord::BoxRun>& boxes) {
  std::string text;
  // Boxes are joined with "; ", and an empty list gets a fallback text instead of an empty line.
  for (const CRunRecord::BoxRun& box : boxes) text += (text.empty() ? "" : "; ") + BoxSummary(box);
  return text.empty() ? "no box was handled" : text;
}

std::string CTerminalReporter::FitLine(const std::string& status, const std::string& bar, const std::string& clock,
                                       int columns) {
  // Writing into the last column leaves the cursor waiting to wrap, and
  // some terminals wrap right away.
  const int room = std::max(columns - 1, 1);
  const std::string whole = status + " " + bar + clock;
  // When the whole line does not fit, the bar is dropped entirely and only the status is cut.
  // Example: with 40 columns, room is 39 and the clock "01:23" is 5 cells wide, so the status is
  // cut to 33 cells and followed by a space and the clock.
  if (CTerminalText::Width(whole) <= room) return whole;
  const int clockWidth = CTerminalText::Width(clock);
  // A room of no more than the clock width plus one leaves space only for the clock, itself cut to
  // the room if needed.
  if (room <= clockWidth + 1) return CTerminalText::Cut(clock, room);
  const std::string cut = CTerminalText::Cut(status, room - clockWidth - 1);
  return cut.empty() ? clock : cut + " " + clock;
}

int CTerminalReporter::TerminalColumns(std::FILE* out) {
  winsize size{};
  // The ioctl fails when out is not a terminal. $COLUMNS is then used if from_chars reads a
  // positive number from its start, so "120" gives 120 while "abc" falls back to 80.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* variable = std::getenv("COLUMNS");
  int columns = 0;
  if (variable != nullptr &&
      std::from_chars(variable, variable + std::strlen(variable), columns).ec == std::errc() && columns > 0) {
    return columns;
  }
  return kDefaultColumns;
}

// There is nothing to draw when the run starts; the first ShowProgress draws the first line.
void CTerminalReporter::MarkRunning() {}

void CTerminalReporter::ShowProgress(RetrieveStage stage, int listCount, int doneCount) {
  const bool stageChanged = !m_anyReport || stage != m_stage;
  // The previous stage is updated only on a real change after the first report, so repeated
  // reports of one stage keep stageBeforeLast intact.
  if (stageChanged && m_anyReport) m_previousStage = m_stage;
  m_stage = stage;
  m_listCount = listCount;
  m_doneCount = doneCount;
  m_anyReport = true;
  if (m_isTerminal) {
    WriteLive();
  } else if (stageChanged || (IsMessageStage(stage) && doneCount > 0 &&
                              (doneCount % kPlainEvery == 0 || doneCount == listCount))) {
    WritePlain(stage, listCount, doneCount);
  }
}

// The outcome is only stored here; it shows up in the next status text for the finished stage.
void CTerminalReporter::ShowOutcome(const RunOutcome& outcome) { m_outcome = outcome; }

void CTerminalReporter::MarkFinished() {
  m_finished = true;
  // An open live line has no line break yet, so one is written before anything else can follow it.
  if (m_liveLineOpen) {
    std::fputs("\n", m_out);
    m_liveLineOpen = false;
  }
  std::fflush(m_out);
}

void CTerminalReporter::Refresh() {
  // There is nothing to refresh in plain output, before the first live draw, or once the run has
  // finished.
  if (!m_isTerminal || !m_liveLineOpen || m_finished) return;
  if (Clock() != m_clockShown) WriteLive();
}

void CTerminalReporter::ShowSummary(const std::vector<CRunRecord::BoxRun>& boxes) {
  if (m_liveLineOpen) {
    std::fputs("\n", m_out);
    m_liveLineOpen = false;
  }
  // The elapsed-time prefix appears only in plain output, matching WritePlain's lines.
  if (!m_isTerminal) std::fprintf(m_out, "[%s] ", Clock().c_str());
  std::fprintf(m_out, "%s\n", SummaryText(boxes).c_str());
  std::fflush(m_out);
}

std::string CTerminalReporter::Clock() const { return Elapsed(std::chrono::steady_clock::now() - m_start); }

void CTerminalReporter::WriteLive() {
  const std::string bar = IsMessageStage(m_stage) ? Bar(m_doneCount, m_listCount, kBarWidth) + " " : "";
  m_clockShown = Clock();
  // A width of 0 asks the terminal at every draw, so a resize takes effect on the next line.
  const int columns = m_columns > 0 ? m_columns : TerminalColumns(m_out);
  const std::string line =
      FitLine(StatusText(m_stage, m_listCount, m_doneCount, m_outcome), bar, m_clockShown, columns);
  // Back to the line's start, the new text, then erase what is left of the
  // old one.
  std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
  std::fflush(m_out);
  // The line has no break, so later writes must end it first, as MarkFinished and ShowSummary do.
  m_liveLineOpen = true;
}

void CTerminalReporter::WritePlain(RetrieveStage stage, int listCount, int doneCount) {
  std::fprintf(m_out, "[%s] %s\n", Clock().c_str(), StatusText(stage, listCount, doneCount, m_outcome).c_str());
  std::fflush(m_out);
}
