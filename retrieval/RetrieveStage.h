#pragma once
// The stages of a retrieval run and the texts the user sees for them.
#include <cstdint>
#include <string>

enum RetrieveMode : std::uint8_t {
  ModeFull = 0,   // every list page of a box
  ModeQuick = 1,  // list pages down to the newest message already archived
};

enum RetrieveStage : std::uint8_t {
  StageStart = 0,
  StageInboxList = 1,
  StageInboxMessages = 2,
  StageOutboxList = 3,
  StageOutboxMessages = 4,
  StageFinished = 5,
  StageError = 6,
};

// The stage text, e.g. "受信メッセージ取得中".
std::wstring RetrieveStageText(RetrieveStage stage);
// The stage text of a run that ended normally: the plain "メッセージ取得終了"
// when nothing is missing, else with the ids (and list pages) not retrieved:
// "メッセージ取得終了（未取得 3件）", "メッセージ取得終了（未取得 3件、一覧 1頁）".
std::wstring FinishedStageText(int failedIds, int failedListPages);
// The count text of a list scan: "12件".
std::wstring ListCountText(int listCount);
// The count text of a message loop: "3 / 12件取得".
std::wstring DoneCountText(int doneCount, int listCount);
