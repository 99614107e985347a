/*
 * Turns a run's stage and its counts into the texts the progress dialog shows; FinishedStageText
 * builds on the plain finished text.
 */
#include "retrieval/RetrieveStage.h"

std::wstring RetrieveStageText(RetrieveStage stage) {
  switch (stage) {
    case StageStart: return L"メッセージ読み込み開始";
    case StageInboxList: return L"受信メッセージリスト取得中";
    case StageInboxMessages: return L"受信メッセージ取得中";
    case StageOutboxList: return L"送信メッセージリスト取得中";
    case StageOutboxMessages: return L"送信メッセージ取得";
    case StageFinished: return L"メッセージ取得終了";
    case StageError: return L"メッセージ取得中にエラーが発生しました。";
  }
  // Reached only for a value outside the enum, which gives an empty text.
  return {};
}

std::wstring FinishedStageText(int failedIds, int failedListPages) {
  std::wstring text = RetrieveStageText(StageFinished);
  // With 3 failed ids and no failed list pages, the bracket holds only the id count and no
  // list-page part.
  if (failedIds == 0 && failedListPages == 0) return text;
  text += L"（未取得 " + std::to_wstring(failedIds) + L"件";
  if (failedListPages > 0) text += L"、一覧 " + std::to_wstring(failedListPages) + L"頁";
  return text + L"）";
}

std::wstring ListCountText(int listCount) { return std::to_wstring(listCount) + L"件"; }

std::wstring DoneCountText(int doneCount, int listCount) {
  return std::to_wstring(doneCount) + L" / " + std::to_wstring(listCount) + L"件取得";
}
