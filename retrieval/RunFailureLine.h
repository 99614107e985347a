#pragma once
// The progress dialog's line under the stage text once a run has failed: why,
// in a few Japanese words, from the same reason the command line words in
// English, e.g. "ログインできません（メールアドレスかパスワードが違います）".
#include <string>

#include "retrieval/RunOutcome.h"

// Empty for a run that did not fail (finished or cancelled).
std::wstring RunFailureLine(const RunOutcome& outcome);
