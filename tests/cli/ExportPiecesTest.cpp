// The small pieces the exports are made of: stored dates, mboxrd quoting,
// Maildir names, HTML escaping.
#include <gtest/gtest.h>

#include "cli/CHtmlExport.h"
#include "cli/CMaildirExport.h"
#include "cli/CMaildirFolder.h"
#include "cli/CMboxExport.h"
#include "cli/CStoredDate.h"
#include "tests/cli/TestArchive.h"

namespace {

// One stored minute and what each conversion of it must give; when iso is nullptr, Parse must
// reject the text, and the unix and mbox fields are not read.
struct DateCase {
  const char* stored;
  const char* iso;   // nullptr: not a valid stored date
  long long unix;
  const char* mbox;
};

// The stored minute is read as Japan time, nine hours ahead of UTC, so "2006/01/02 03:04" is
// 2006-01-01 18:04 UTC, and 1136073600 + 18·3600 + 4·60 = 1136138640. "1970/01/01 09:00" is
// therefore Unix time 0, and 08:59 would come before it, so it is rejected.
TEST(StoredDateTest, ConvertsTheStoredMinuteInJapanTime) {
  const DateCase cases[] = {
      {"2006/01/02 03:04", "2006-01-02T03:04:00+09:00", 1136138640, "Mon Jan  2 03:04:00 2006"},
      {"1970/01/01 09:00", "1970-01-01T09:00:00+09:00", 0, "Thu Jan  1 09:00:00 1970"},
      {"2008/02/29 23:59", "2008-02-29T23:59:00+09:00", 1204297140, "Fri Feb 29 23:59:00 2008"},
      {"2005/12/31 23:59", "2005-12-31T23:59:00+09:00", 1136041140, "Sat Dec 31 23:59:00 2005"},
      // The last minute the stored form holds; before Unix time began, none.
      {"9999/12/31 23:59", "9999-12-31T23:59:00+09:00", 253402268340, "Fri Dec 31 23:59:00 9999"},
      {"1970/01/01 08:59", nullptr, 0, nullptr},
      {"1900/01/01 00:00", nullptr, 0, nullptr},
      {"0000/01/01 00:00", nullptr, 0, nullptr},
      {"-001/01/01 00:00", nullptr, 0, nullptr},
      {"9999/99/99 99:99", nullptr, 0, nullptr},
      {"2009/02/30 10:00", nullptr, 0, nullptr},
      {"", nullptr, 0, nullptr},
      {"2006/1/2 03:04", nullptr, 0, nullptr},
      {"2007/02/29 00:00", nullptr, 0, nullptr},
      {"2006/13/01 00:00", nullptr, 0, nullptr},
      {"2006/01/01 24:00", nullptr, 0, nullptr},
      {"2006/01/01 00:60", nullptr, 0, nullptr},
      {"2006-01-02 03:04", nullptr, 0, nullptr},
      {"2006/01/02 03:04 ", nullptr, 0, nullptr},
      {"２００６/01/02 03:04", nullptr, 0, nullptr},
  };
  // The rejected texts cover impossible days (Feb 30, Feb 29 in 2007), out-of-range fields, a
  // single-digit month, the wrong separators, a trailing space and full-width digits.
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto date = CStoredDate::Parse(c.stored);
    // A valid or invalid result that differs from the case stops this case here, so the
    // conversions below are never tried on an empty optional.
    ASSERT_EQ(date.has_value(), c.iso != nullptr);
    if (!date) continue;
    EXPECT_EQ(date->ToIso8601(), c.iso);
    EXPECT_EQ(date->ToUnixTime(), c.unix);
    EXPECT_EQ(date->ToMboxDate(), c.mbox);
  }
}

// Only a line that starts with zero or more '>' and then "From " gains one more '>'. "From" with
// no space after it, a leading space or a lowercase "from" is left as it is. The output always
// ends in a newline: "" gives "\n", and "...\nc" gains one.
TEST(MboxQuotingTest, QuotesFromLinesTheMboxrdWay) {
  const std::pair<const char*, const char*> cases[] = {
      {"From here\n", ">From here\n"},
      {">From here\n", ">>From here\n"},
      {">>>From here\n", ">>>>From here\n"},
      {"From\n", "From\n"},              // no space: not a separator
      {"Fromage\n", "Fromage\n"},
      {" From here\n", " From here\n"},  // not at the line start
      {"from here\n", "from here\n"},    // case matters
      {"a\nFrom b\nc", "a\n>From b\nc\n"},
      {"", "\n"},
      {"x\n\nFrom y\n", "x\n\n>From y\n"},
  };
  for (const auto& [message, quoted] : cases) {
    SCOPED_TRACE(message);
    std::string out;
    // AppendQuoted appends to out, which starts empty here, so out holds exactly the quoted text.
    CMboxExport::AppendQuoted(out, message);
    EXPECT_EQ(out, quoted);
  }
}

// The separator is "From ", then the sender, then the mbox date. An inbox row names its user as
// the user id @mixi.invalid, and an outbox row names "me". An empty date falls back to the epoch
// in UTC (00:00), not to the 09:00 that a parsed "1970/01/01 09:00" shows.
TEST(MboxQuotingTest, SeparatorNamesTheSenderAndTheDate) {
  CArchiveReader::Row row;
  row.userId = 42;
  row.dateTime = "2006/01/02 03:04";
  EXPECT_EQ(CMboxExport::SeparatorLine(row, CArchiveReader::Box::Inbox),
            "From 42@mixi.invalid Mon Jan  2 03:04:00 2006\n");
  EXPECT_EQ(CMboxExport::SeparatorLine(row, CArchiveReader::Box::Outbox),
            "From me@mixi.invalid Mon Jan  2 03:04:00 2006\n");
  row.dateTime = "";
  EXPECT_EQ(CMboxExport::SeparatorLine(row, CArchiveReader::Box::Inbox),
            "From 42@mixi.invalid Thu Jan  1 00:00:00 1970\n");
}

// The name is made of Unix time, ".", the box, "-", the 32 hex digits of the id and ".pavoke:2,S",
// so the same message always gets the same name.
TEST(MaildirNameTest, NameComesFromTheMessageAlone) {
  CArchiveReader::Row row;
  row.id = IdOf("0123456789abcdef0123456789abcdef");
  row.dateTime = "2006/01/02 03:04";
  EXPECT_EQ(CMaildirExport::FileName(row, CArchiveReader::Box::Inbox),
            "1136138640.inbox-0123456789abcdef0123456789abcdef.pavoke:2,S");
  // Without a date mail can carry the name starts with 0, never with a
  // minus sign.
  const std::pair<const char*, const char*> cases[] = {
      {"broken", "0."},           {"", "0."},
      {"0000/01/01 00:00", "0."}, {"1900/01/01 00:00", "0."},
      {"1970/01/01 08:59", "0."}, {"1970/01/01 09:01", "60."},
      {"9999/12/31 23:59", "253402268340."},
  };
  // Every date that Parse rejects gives "0.", and "1970/01/01 09:01" gives 60, one minute after
  // the epoch.
  for (const auto& [stored, time] : cases) {
    row.dateTime = stored;
    EXPECT_EQ(CMaildirExport::FileName(row, CArchiveReader::Box::Outbox),
              std::string(time) + "outbox-0123456789abcdef0123456789abcdef.pavoke:2,S")
        << stored;
  }
}

// The unique part ends at the first ":2,", so "a:2,S:2,T" keeps only "a". A name without ":2," is
// returned whole.
TEST(MaildirNameTest, UniquePartIsTheNameBeforeTheFlags) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.inbox-ab.pavoke:2,S", "1.inbox-ab.pavoke"},
      {"1.inbox-ab.pavoke:2,RS", "1.inbox-ab.pavoke"},
      {"1.inbox-ab.pavoke:2,", "1.inbox-ab.pavoke"},
      {"1.inbox-ab.pavoke", "1.inbox-ab.pavoke"},  // delivered to new/, no flags yet
      {"a:b:2,S", "a:b"},
      {"a:2,S:2,T", "a"},
  };
  for (const auto& [name, unique] : cases) EXPECT_EQ(CMaildirFolder::UniquePart(name), unique) << name;
}

// The characters &, <, >, " and ' become entities, and & is escaped even inside an existing
// entity. Newline and tab pass through, other control characters such as BEL and ESC become U+FFFD
// (EF BF BD), and multibyte UTF-8 is kept.
TEST(HtmlEscapeTest, MarkupShowsAsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
      {"&amp;", "&amp;amp;"},
      {"line\nnext\ttab", "line\nnext\ttab"},
      {"bell\x07 esc\x1b[31m", "bell\xEF\xBF\xBD esc\xEF\xBF\xBD[31m"},
      {"日本語 😀", "日本語 😀"},
  };
  for (const auto& [in, out] : cases) {
    std::string escaped;
    CHtmlExport::AppendEscaped(escaped, in);
    EXPECT_EQ(escaped, out) << in;
  }
}

}  // namespace
