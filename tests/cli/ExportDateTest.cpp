// Every text the archive may hold as a message's date gives a valid message
// in every export: a date mail cannot carry is left out (no Date header,
// "date": null, a Maildir name without a time) and shown as stored in HTML,
// and nothing is printed (GLib used to warn on stderr for a year 0). The
// real pavoke-cli runs as a child process so that its stderr is seen.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "cli/GMimeInit.h"
#include "cli/CHtmlExport.h"
#include "cli/GObjectPtr.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Box = CArchiveReader::Box;

namespace {

// One stored date text and what each export must make of it. maildirTime is compared as text with
// the digits that start the Maildir file name.
struct OddDate {
  const char* stored;
  const char* iso;          // nullptr: no date mail can carry
  const char* maildirTime;  // the Maildir file name's first part
};

// Only the last three are dates that mail can carry. The rest cover year 0, out-of-range fields,
// an empty text, markup, 30 February, a negative year, dates before the epoch and trailing text.
// Stored times are read at +09:00, so 1970/01/01 09:00 is Unix time 0. It gets Maildir time "0",
// as does every date with no mail form.
const OddDate kDates[] = {
    {"0000/01/01 00:00", nullptr, "0"},
    {"9999/99/99 99:99", nullptr, "0"},
    {"", nullptr, "0"},
    {"garbage <b>&</b>", nullptr, "0"},
    {"2009/02/30 10:00", nullptr, "0"},
    {"-001/01/01 00:00", nullptr, "0"},
    {"-1", nullptr, "0"},
    {"1900/01/01 00:00", nullptr, "0"},
    {"1970/01/01 08:59", nullptr, "0"},  // a minute before Unix time begins
    {"2006/01/02 03:04 extra", nullptr, "0"},
    {"1970/01/01 09:00", "1970-01-01T09:00:00+09:00", "0"},
    {"9999/12/31 23:59", "9999-12-31T23:59:00+09:00", "253402268340"},
    {"2006/01/02 03:04", "2006-01-02T03:04:00+09:00", "1136138640"},
};

// Index n gives a distinct 32-digit hex id; 0 gives 28 zeros then d000. SetUp and DatesById both
// use it, so an exported id leads back to its case.
std::string IdFor(std::size_t n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032zx", n + 0xd000);
  return id;
}

std::map<std::string, OddDate> DatesById() {
  std::map<std::string, OddDate> byId;
  for (std::size_t n = 0; n < std::size(kDates); ++n) byId[IdFor(n)] = kDates[n];
  return byId;
}

// Checks the Date header a mail reader finds against the stored date.
void ExpectMailDate(GMimeMessage* message, const OddDate& date) {
  GDateTime* parsed = g_mime_message_get_date(message);
  // All headers as serialized text, to check that no Date line exists at all.
  const GCharPtr headers(g_mime_object_get_headers(GMIME_OBJECT(message), nullptr));
  const std::string raw = headers ? headers.get() : "";
  if (date.iso == nullptr) {
    EXPECT_EQ(parsed, nullptr);
    EXPECT_EQ(raw.find("Date:"), std::string::npos) << raw;
    return;
  }
  ASSERT_NE(parsed, nullptr);
  // %:z prints the offset with a colon, matching the form of iso.
  const GCharPtr text(g_date_time_format(parsed, "%Y-%m-%dT%H:%M:%S%:z"));
  EXPECT_EQ(std::string(text.get()), date.iso);
}

std::string MessageId(GMimeMessage* message) {
  const char* id = g_mime_message_get_message_id(message);
  const std::string text = id != nullptr ? id : "";
  // The Message-Id part before '@', which the checks expect to be the 32-digit id.
  return text.substr(0, text.find('@'));
}

void CheckMbox(const fs::path& output) {
  const std::string bytes = ReadFile(output);
  // Every separator line has a date, whatever the message's.
  const std::regex separator(R"(From \S+ (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:00 \d{4})");
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("From ")) {
      EXPECT_TRUE(std::regex_match(line, separator)) << line;
    }
  }
  // Reparses the whole file as mbox with GMime, as a mail reader would.
  GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MBOX);
  const auto dates = DatesById();
  std::size_t count = 0;
  while (!g_mime_parser_eos(parser.get())) {
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    ASSERT_TRUE(message);
    const std::string id = MessageId(message.get());
    SCOPED_TRACE(id);
    // Every parsed message must map back to exactly one stored case.
    ASSERT_TRUE(dates.contains(id));
    ExpectMailDate(message.get(), dates.at(id));
    ++count;
  }
  EXPECT_EQ(count, std::size(kDates));
}

void CheckMaildir(const fs::path& output) {
  // Time, box and id, then the Maildir info ":2,S" that marks the message as seen.
  const std::regex name(R"((\d+)\.(inbox|outbox)-([0-9a-f]{32})\.pavoke:2,S)");
  const auto dates = DatesById();
  std::size_t count = 0;
  // Only cur/ is read, so a file anywhere else would make the count fall short.
  for (const auto& entry : fs::directory_iterator(output / "cur")) {
    const std::string file = entry.path().filename().string();
    SCOPED_TRACE(file);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(file, parts, name));
    ASSERT_TRUE(dates.contains(parts[3].str()));
    const OddDate& date = dates.at(parts[3].str());
    // For example, "2006/01/02 03:04" must give 1136138640, and any date without a mail form must
    // give 0.
    EXPECT_EQ(parts[1].str(), date.maildirTime) << date.stored;
    const std::string bytes = ReadFile(entry.path());
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    ASSERT_TRUE(message);
    EXPECT_EQ(MessageId(message.get()), parts[3].str());
    ExpectMailDate(message.get(), date);
    ++count;
  }
  EXPECT_EQ(count, std::size(kDates));
}

void CheckJsonLines(const fs::path& output) {
  const auto dates = DatesById();
  std::istringstream lines(ReadFile(output));
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const nlohmann::json object = nlohmann::json::parse(line);
    const std::string id = object.at("id");
    SCOPED_TRACE(id);
    ASSERT_TRUE(dates.contains(id));
    const OddDate& date = dates.at(id);
    // A date that mail can't carry is JSON null, not an empty string.
    if (date.iso == nullptr) {
      EXPECT_TRUE(object.at("date").is_null()) << object.at("date");
    } else {
      EXPECT_EQ(object.at("date"), date.iso);
    }
  }
  EXPECT_EQ(count, std::size(kDates));
}

void CheckHtml(const fs::path& output) {
  const std::string html = ReadFile(output);
  // The stored "garbage <b>&</b>" may only appear escaped.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  for (const OddDate& date : kDates) {
    std::string shown = "日時: ";
    // Builds the expected line with the exporter's own escaping, so the check follows its rules.
    CHtmlExport::AppendEscaped(shown, date.stored);
    EXPECT_NE(html.find(shown + "</p>"), std::string::npos) << date.stored;
  }
  // The document was written to its end.
  EXPECT_TRUE(html.ends_with("</html>\n"));
}

struct DateFormatCase {
  const char* format;
  const char* output;
  // Checks the file or folder named by output inside the test's folder.
  void (*check)(const fs::path& output);
};

class ExportDateTest : public ::testing::TestWithParam<DateFormatCase> {
 protected:
  void SetUp() override {
    // Runs before any check parses with GMime.
    GMimeInit::Ensure();
    std::vector<TestMessage> messages;
    for (std::size_t n = 0; n < std::size(kDates); ++n) {
      // Even n go to the inbox and odd n to the outbox, so both boxes hold odd dates.
      messages.push_back({n % 2 == 0 ? Box::Inbox : Box::Outbox, IdFor(n), 7, "bob", "title " + std::to_string(n),
                          kDates[n].stored, "body"});
    }
    WriteArchive(dir.file("mixi_001.db").string(), messages);
  }

  TempDir dir;
};

TEST_P(ExportDateTest, EveryStoredDateGivesAValidExportAndNoWarning) {
  const DateFormatCase& c = GetParam();
  const CliResult result =
      CliProcess::Run({"export", "--format", c.format, "--output", c.output}, {dir.path().string(), {}, false});
  EXPECT_EQ(result.status, 0);
  // Nothing on stderr: no library warning for any date.
  EXPECT_EQ(result.err, "");
  c.check(dir.file(c.output));
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportDateTest,
                         ::testing::Values(DateFormatCase{"mbox", "out.mbox", CheckMbox},
                                           DateFormatCase{"maildir", "Mail", CheckMaildir},
                                           DateFormatCase{"jsonl", "out.jsonl", CheckJsonLines},
                                           DateFormatCase{"html", "out.html", CheckHtml}),
                         [](const ::testing::TestParamInfo<DateFormatCase>& param) {
                           // Names each instance after its format, so the mbox case ends in /mbox.
                           return std::string(param.param.format);
                         });

}  // namespace
