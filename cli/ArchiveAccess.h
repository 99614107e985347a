#pragma once
// The command line's ways into the archive, with its failures turned into
// exit status 3 and one line for the user.
#include <functional>
#include <string>

// For the reading commands (list, show, export): the archive must exist
// already; it is never created or changed. Throws CCliError(3).
void RequireExistingArchive(const std::wstring& archive);

// Runs `work`; an archive failure inside (the file cannot be opened, is not
// an archive, lacks a table) becomes CCliError(3), and so does a lock that
// another program held past the wait, said as "the archive is busy".
void WithArchive(const std::wstring& archive, const std::function<void()>& work);
