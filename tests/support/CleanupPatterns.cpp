#include "tests/support/CleanupPatterns.h"

#include <exception>
#include <vector>

namespace {

struct CleanupStep {
  boost::wregex pattern;
  std::wstring replacement;
  std::wstring requiredText;  // every match contains it: without it the step has nothing to do
};

const std::vector<CleanupStep>& CleanupSteps() {
  static const std::vector<CleanupStep> steps = {
      {boost::wregex(L"(\r<br>)"), L"\r\n", L"\r<br>"},
      {boost::wregex(L"(<[^>]+>)"), L"", L"<"},
      {boost::wregex(L"(&nbsp;)"), L" ", L"&nbsp;"},
      {boost::wregex(L"(&gt;)"), L">", L"&gt;"},
      {boost::wregex(L"(&lt;)"), L"<", L"&lt;"},
      {boost::wregex(L"(&amp;)"), L"&", L"&amp;"},
  };
  return steps;
}

}  // namespace

int RegexReplace(std::wstring& text, const boost::wregex& pattern, const std::wstring& replacement, int group,
                 bool all, boost::match_flag_type flags) {
  std::wstring result;
  int count = 0;
  size_t position = 0;
  const size_t length = text.size();
  try {
    boost::wsmatch match;
    const auto begin = text.cbegin();
    const auto offset = [&begin](std::wstring::const_iterator it) { return static_cast<size_t>(it - begin); };
    while (boost::regex_search(begin + static_cast<std::ptrdiff_t>(position), text.cend(), match, pattern, flags)) {
      ++count;
      const size_t matchStart = offset(match[0].first);
      const size_t matchEnd = offset(match[0].second);
      const auto& sub = match[group];
      // A group that took no part in the match (or lies outside it, through a
      // look-around) replaces nothing; the match stays as it is.
      const bool replace = sub.matched && offset(sub.first) >= position && offset(sub.second) <= matchEnd;
      const size_t groupStart = replace ? offset(sub.first) : matchEnd;
      const size_t groupEnd = replace ? offset(sub.second) : matchEnd;
      result.append(text, position, groupStart - position);
      if (replace) result += replacement;
      result.append(text, groupEnd, matchEnd - groupEnd);
      position = matchEnd;
      if (matchStart == matchEnd && position < length) {
        result += text[position];  // an empty match: step over one character
        ++position;
      }
      if (!all || position >= length) break;
    }
  } catch (const std::exception&) {
    // Too complex for Boost.Regex from here on: keep the rest as it is.
  }
  result.append(text, position, std::wstring::npos);
  text = std::move(result);
  return count;
}

void ToPlainTextWithPatterns(std::wstring& text) {
  for (const CleanupStep& step : CleanupSteps()) {
    if (text.find(step.requiredText) == std::wstring::npos) continue;
    RegexReplace(text, step.pattern, step.replacement, 1, true);
  }
}

