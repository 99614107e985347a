#pragma once
// The search's rule as an SQL function on a connection:
//   pavoke_contains(title, body, folded_filter)
// is 1 when the title or the body holds the filter under SearchFold's rule
// (the filter already folded by FoldForSearch), else 0; a NULL text holds
// nothing. It reads the archive's UTF-16 texts without converting them.
#include "store/SqliteConnection.h"

void AddSearchFunction(sqlite3plus::SqliteConnection& connection);
