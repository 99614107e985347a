#pragma once
// The identifier texts a run collects from the list pages, in page order.
#include <string>
#include <vector>

using IdTextList = std::vector<std::wstring>;
