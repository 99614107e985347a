#pragma once
// Before `list --filter` answers: a filter the search index can serve (three
// characters or more) finds an index in step with the archive. A missing,
// stale or damaged one is built first, with a progress line on `err`. An
// index that cannot be built is said in one line; the search then reads the
// archive itself, which finds the same rows, only slower.
#include <cstdio>
#include <string>

void BringSearchIndexInStep(const std::wstring& archive, const std::string& filter, std::FILE* err);
