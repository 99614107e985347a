#pragma once
// Files that hold private messages are private from their first byte.
#include <string>

// Creates `fileName` empty with mode 0600 when it does not exist, whatever
// the umask: SQLite would create it (and its journal, which takes the
// database file's mode) readable by everyone under the usual umask 022. An
// existing file keeps the mode its owner gave it. When the file cannot be
// made nothing happens: opening it then reports why.
void CreatePrivateFileIfMissing(const std::wstring& fileName);
