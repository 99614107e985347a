#include "cli/CTerminalReporter.h"

#include "platform/TextConvert.h"

namespace {

constexpr int kBarWidth = 20;
constexpr int kPlainEvery = 10;

bool IsMessageStage(RetrieveStage stage) { return stage == StageInboxMessages || stage == StageOutboxMessages; }
bool IsListStage(RetrieveStage stage) { return stage == StageInboxList || stage == StageOutboxList; }

}  // namespace

CTerminalReporter::CTerminalReporter(std::FILE* out, bool isTerminal) : m_out(out), m_isTerminal(isTerminal) {}

std::string CTerminalReporter::StatusText(RetrieveStage stage, int listCount, int doneCount,
                                          const RunOutcome& outcome) {
  std::wstring text = stage == StageFinished ? FinishedStageText(outcome.FailedIds(), outcome.FailedListPages())
                                             : RetrieveStageText(stage);
  if (IsListStage(stage)) text += L" " + ListCountText(listCount);
  if (IsMessageStage(stage)) text += L" " + DoneCountText(doneCount, listCount);
  return platform::WideToNarrow(text);
}

std::string CTerminalReporter::Bar(int done, int total, int width) {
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
  std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

void CTerminalReporter::MarkRunning() {}

void CTerminalReporter::ShowProgress(RetrieveStage stage, int listCount, int doneCount) {
  const bool stageChanged = !m_anyReport || stage != m_stage;
  if (stageChanged && m_anyReport) m_previousStage = m_stage;
  m_stage = stage;
  m_anyReport = true;
  if (m_isTerminal) {
    WriteLive(stage, listCount, doneCount);
  } else if (stageChanged || (IsMessageStage(stage) && doneCount > 0 &&
                              (doneCount % kPlainEvery == 0 || doneCount == listCount))) {
    WritePlain(stage, listCount, doneCount);
  }
}

void CTerminalReporter::ShowOutcome(const RunOutcome& outcome) { m_outcome = outcome; }

void CTerminalReporter::MarkFinished() {
  m_finished = true;
  if (m_liveLineOpen) {
    std::fputs("\n", m_out);
    m_liveLineOpen = false;
  }
  std::fflush(m_out);
}

void CTerminalReporter::WriteLive(RetrieveStage stage, int listCount, int doneCount) {
  const std::string bar = IsMessageStage(stage) ? Bar(doneCount, listCount, kBarWidth) + " " : "";
  // Back to the line's start, the new text, then erase what is left of the
  // old one.
  std::fprintf(m_out, "\r%s %s%s\x1b[K", StatusText(stage, listCount, doneCount, m_outcome).c_str(), bar.c_str(),
               Elapsed(std::chrono::steady_clock::now() - m_start).c_str());
  std::fflush(m_out);
  m_liveLineOpen = true;
}

void CTerminalReporter::WritePlain(RetrieveStage stage, int listCount, int doneCount) {
  std::fprintf(m_out, "[%s] %s\n", Elapsed(std::chrono::steady_clock::now() - m_start).c_str(),
               StatusText(stage, listCount, doneCount, m_outcome).c_str());
  std::fflush(m_out);
}
