// The exports, read back by real parsers: GMime for mbox and Maildir,
// nlohmann-json for JSON Lines; the HTML is checked for escaping.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <tuple>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CExportError.h"
#include "cli/CExporter.h"
#include "cli/GMimeInit.h"
#include "cli/GObjectPtr.h"
#include "platform/TextConvert.h"
#include "store/DisplayText.h"
#include "store/SqliteConnection.h"
#include "store/SqliteException.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/NamedCase.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Box = CArchiveReader::Box;

namespace {

// What a mail reader sees of one message.
struct ParsedMail {
  // Each address pair is filled only when its header holds exactly one address, and the date only
  // when a Date header parses; otherwise the fields stay empty, so a missing or doubled header
  // shows up as a mismatch in ExpectMail rather than a crash.
  std::string subject, fromName, fromAddress, toName, toAddress, messageId, date, body, rawHeaders;
  std::string status;  // the Status header: how an mbox marks a message read
};

// GMime getters return null for an absent header, and building a std::string from a null pointer
// is undefined, so every getter's result passes through here.
std::string OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Reduces a parsed message to the plain strings the tests compare; GMime's own objects are not
// kept beyond this call.
ParsedMail Describe(GMimeMessage* message) {
  ParsedMail mail;
  mail.subject = OrEmpty(g_mime_message_get_subject(message));
  // A list of zero or several addresses leaves both strings empty; a group entry sets the name but
  // no address, because only a mailbox has one.
  const auto address = [](InternetAddressList* list, std::string& name, std::string& addr) {
    if (list == nullptr || internet_address_list_length(list) != 1) return;
    InternetAddress* a = internet_address_list_get_address(list, 0);
    name = OrEmpty(internet_address_get_name(a));
    if (INTERNET_ADDRESS_IS_MAILBOX(a)) addr = OrEmpty(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
  };
  address(g_mime_message_get_from(message), mail.fromName, mail.fromAddress);
  address(g_mime_message_get_to(message), mail.toName, mail.toAddress);
  mail.messageId = OrEmpty(g_mime_message_get_message_id(message));
  mail.status = OrEmpty(g_mime_object_get_header(GMIME_OBJECT(message), "Status"));
  // The offset is part of the format, so ExpectMail can require the exporter's fixed zone: a
  // stored "2010/01/02 03:04" must come back as "2010/01/02 03:04 +0900".
  if (GDateTime* date = g_mime_message_get_date(message)) {
    // g_date_time_format returns a newly allocated string, so it is held in the wrapper and copied
    // into mail.date.
    const GCharPtr text(g_date_time_format(date, "%Y/%m/%d %H:%M %z"));
    mail.date = text.get();
  }
  // Only a message whose top-level part is text yields a body; a multipart message leaves body
  // empty and fails the body comparison.
  GMimeObject* part = g_mime_message_get_mime_part(message);
  if (part != nullptr && GMIME_IS_TEXT_PART(part)) {
    const GCharPtr text(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
    mail.body = OrEmpty(text.get());
  }
  // The whole serialized header block, kept so ExpectMail can check that every byte of it is
  // ASCII.
  const GCharPtr headers(g_mime_object_get_headers(GMIME_OBJECT(message), nullptr));
  mail.rawHeaders = OrEmpty(headers.get());
  return mail;
}

// The same loop reads both shapes: an mbox yields each message until the stream ends, while a
// Maildir file holds one message, so the MESSAGE format stops after the first. A null message ends
// the loop so a parse failure cannot spin forever.
std::vector<ParsedMail> ParseMessages(const std::string& bytes, GMimeFormat format) {
  GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), format);
  std::vector<ParsedMail> mails;
  while (!g_mime_parser_eos(parser.get())) {
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) break;
    mails.push_back(Describe(message.get()));
    if (format == GMIME_FORMAT_MESSAGE) break;
  }
  return mails;
}

// mboxrd: a reader removes one ">" from every line that is ">...>From ".
std::string Unquote(const std::string& body) {
  // Worked example: ">From here" becomes "From here", ">>From there" becomes ">From there", while
  // "Fromage" (no '>' before it) and a line of only '>' keep their text. getline drops the last
  // newline, so the result has no trailing newline and callers compare through TrimNewlines.
  std::string out;
  std::istringstream lines(body);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!first) out += '\n';
    first = false;
    const auto start = line.find_first_not_of('>');
    // compare returns non-zero when fewer than five characters follow the '>' run, so short lines
    // are left as they are.
    if (start != std::string::npos && start > 0 && line.compare(start, 5, "From ") == 0) line.erase(0, 1);
    out += line;
  }
  return out;
}

// Only '\n' is removed, so the number of trailing newlines the exporter or parser adds does not
// matter, while a trailing '\r' still counts.
std::string TrimNewlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Reading bytes as unsigned char makes every byte of a UTF-8 multi-byte sequence (0x80 and above)
// fail the check.
bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Each test gets its own folder with a fresh archive of the tricky messages; GMime is set up
// before any test parses.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GMimeInit::Ensure();
    WriteArchive(archive(), TrickyMessages());
  }

  std::string archive() const { return dir.file("mixi_001.db").string(); }

  // Output names are taken relative to the test's folder, and the archive path is widened because
  // the options hold it as a wide string.
  CExportOptions Options(ExportFormat format, const std::string& output,
                         std::vector<Box> boxes = {Box::Inbox, Box::Outbox}) const {
    CExportOptions options;
    options.archive = platform::NarrowToWide(archive());
    options.format = format;
    options.output = dir.file(output);
    options.boxes = std::move(boxes);
    return options;
  }

  // The messages of `box` in export order (date, then id).
  static std::vector<TestMessage> Expected(Box box) {
    // Ties on dateTime fall back to id through std::tie, so two messages of the same minute with
    // ids "1111…" and "2222…" come in that order.
    std::vector<TestMessage> expected;
    for (const TestMessage& m : TrickyMessages()) {
      if (m.box == box) expected.push_back(m);
    }
    std::sort(expected.begin(), expected.end(), [](const TestMessage& a, const TestMessage& b) {
      return std::tie(a.dateTime, a.id) < std::tie(b.dateTime, b.id);
    });
    return expected;
  }

  // Checks what a mail reader sees against the archived message.
  static void ExpectMail(const ParsedMail& mail, const TestMessage& m, bool mboxQuoted) {
    // mboxQuoted also marks the mbox case: it decides both whether the body is unquoted and
    // whether a Status header is required.
    SCOPED_TRACE(m.id);
    EXPECT_EQ(mail.subject, m.title);
    EXPECT_EQ(mail.messageId, m.id + "@mixi.jp");
    // For an inbox message the other party is the sender; for an outbox message it is the
    // recipient, and the From name is not checked.
    const std::string other = std::to_string(m.userId) + "@mixi.invalid";
    if (m.box == Box::Inbox) {
      EXPECT_EQ(mail.fromName, m.nickname);
      EXPECT_EQ(mail.fromAddress, other);
      EXPECT_EQ(mail.toAddress, "me@mixi.invalid");
    } else {
      EXPECT_EQ(mail.fromAddress, "me@mixi.invalid");
      EXPECT_EQ(mail.toName, m.nickname);
      EXPECT_EQ(mail.toAddress, other);
    }
    // An empty stored date must give no Date header at all.
    EXPECT_EQ(mail.date, m.dateTime.empty() ? "" : m.dateTime + " +0900");
    const std::string body = mboxQuoted ? Unquote(mail.body) : mail.body;
    EXPECT_EQ(TrimNewlines(body), TrimNewlines(DisplayBody(m.body)));
    // RFC 5322 headers are ASCII: every non-ASCII word is RFC 2047 encoded.
    EXPECT_TRUE(IsAscii(mail.rawHeaders)) << mail.rawHeaders;
    // Read, as the Maildir's file names (":2,S") say it there.
    EXPECT_EQ(mail.status, mboxQuoted ? "RO" : "");
  }

  TempDir dir;
};

TEST_F(ExportTest, MboxReadsBackThroughGMime) {
  // The expected order is all inbox messages, each box sorted as Expected sorts it, followed by
  // all outbox messages.
  const CExportResult result = CExporter::Run(Options(ExportFormat::Mbox, "out.mbox"));
  EXPECT_EQ(result.messages, TrickyMessages().size());
  const std::string bytes = ReadFile(dir.file("out.mbox"));
  const std::vector<ParsedMail> mails = ParseMessages(bytes, GMIME_FORMAT_MBOX);
  std::vector<TestMessage> expected = Expected(Box::Inbox);
  for (const TestMessage& m : Expected(Box::Outbox)) expected.push_back(m);
  ASSERT_EQ(mails.size(), expected.size());
  for (std::size_t i = 0; i < mails.size(); ++i) ExpectMail(mails[i], expected[i], true);
  // Only the separators start with "From " (mboxrd quoting did the rest).
  std::size_t separators = 0;
  std::istringstream lines(bytes);
  // Any body line beginning "From " would raise this count above the number of messages, so
  // equality shows every such line was quoted.
  for (std::string line; std::getline(lines, line);) separators += line.rfind("From ", 0) == 0;
  EXPECT_EQ(separators, expected.size());
  // After Unquote strips one '>' from each, a reader sees "From here", ">From there" and ">>From
  // far"; "Fromage" lacks the space and is not quoted.
  EXPECT_NE(bytes.find("\n>From here\n>>From there\n>>>From far\nFromage\n"), std::string::npos);
}

TEST_F(ExportTest, MaildirHasOneSeenFilePerMessage) {
  const CExportResult result = CExporter::Run(Options(ExportFormat::Maildir, "mail"));
  EXPECT_EQ(result.messages, TrickyMessages().size());
  // An export creates all three Maildir folders, puts nothing in new/, and places every file in
  // cur/ marked seen with ":2,S".
  for (const char* sub : {"cur", "new", "tmp"}) EXPECT_TRUE(fs::is_directory(dir.file("mail") / sub)) << sub;
  EXPECT_TRUE(fs::is_empty(dir.file("mail") / "new"));
  for (const TestMessage& m : TrickyMessages()) {
    SCOPED_TRACE(m.id);
    std::vector<fs::path> matches;
    for (const auto& entry : fs::directory_iterator(dir.file("mail") / "cur")) {
      // Matching by id as a substring; exactly one file per id shows no message was written twice
      // or lost.
      if (entry.path().filename().string().find(m.id) != std::string::npos) matches.push_back(entry.path());
    }
    ASSERT_EQ(matches.size(), 1u);
    const std::string name = matches[0].filename().string();
    EXPECT_TRUE(name.ends_with(":2,S")) << name;
    EXPECT_NE(name.find(std::string(CArchiveReader::BoxName(m.box)) + "-" + m.id), std::string::npos);
    const std::vector<ParsedMail> mails = ParseMessages(ReadFile(matches[0]), GMIME_FORMAT_MESSAGE);
    ASSERT_EQ(mails.size(), 1u);
    ExpectMail(mails[0], m, false);
  }
}

TEST_F(ExportTest, JsonLinesReadBackLineByLine) {
  CExporter::Run(Options(ExportFormat::JsonLines, "out.jsonl"));
  std::vector<TestMessage> expected = Expected(Box::Inbox);
  for (const TestMessage& m : Expected(Box::Outbox)) expected.push_back(m);
  ExpectJsonLines(ReadFile(dir.file("out.jsonl")), expected);
}

TEST_F(ExportTest, HtmlEscapesEveryTextAndListsNewestFirstThenById) {
  CExporter::Run(Options(ExportFormat::Html, "out.html"));
  const std::string html = ReadFile(dir.file("out.html"));
  // An unescaped script tag anywhere fails; the title must appear with each of <, >, " and &
  // turned into its reference.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; 件名"), std::string::npos);
  EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
  // Self-contained: nothing is loaded from elsewhere.
  for (const char* external : {"src=", "http:", "https:", "<link", "@import", "url("}) {
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  }
  // Every message has an article; newest first, one minute's messages by id.
  std::size_t previous = 0;
  for (const char* id : {"inbox-11111111111111111111111111111111", "inbox-22222222222222222222222222222222",
                         "inbox-0123456789abcdef0123456789abcdef", "inbox-44444444444444444444444444444444",
                         "outbox-33333333333333333333333333333333", "outbox-55555555555555555555555555555555"}) {
    SCOPED_TRACE(id);
    // Each listed article must start after the previous one, so the list fixes the required order
    // as well as presence.
    const std::size_t article = html.find(std::string("<article id=\"") + id + "\"");
    ASSERT_NE(article, std::string::npos);
    EXPECT_GT(article, previous);
    previous = article;
  }
  // Characters outside the Basic Multilingual Plane must appear as raw UTF-8, not as references or
  // replacement characters.
  EXPECT_NE(html.find("絵文字 😀 𠮷"), std::string::npos);
}

// The same archive, and the same messages stored in another order, give the
// same bytes.
TEST_F(ExportTest, SameArchiveGivesIdenticalBytes) {
  // other.db holds the same messages inserted in reverse, so any dependence on storage order
  // changes the bytes.
  std::vector<TestMessage> reversed = TrickyMessages();
  std::reverse(reversed.begin(), reversed.end());
  WriteArchive(dir.file("other.db").string(), reversed);
  for (const auto& [format, name] : std::vector<std::pair<ExportFormat, std::string>>{
           {ExportFormat::Mbox, "a.mbox"}, {ExportFormat::JsonLines, "a.jsonl"}, {ExportFormat::Html, "a.html"}}) {
    SCOPED_TRACE(name);
    // Running twice into the same name also checks that replacing an existing output gives the
    // identical file.
    CExporter::Run(Options(format, name));
    const std::string first = ReadFile(dir.file(name));
    CExporter::Run(Options(format, name));
    EXPECT_EQ(ReadFile(dir.file(name)), first);
    CExportOptions other = Options(format, "b-" + name);
    other.archive = platform::NarrowToWide(dir.file("other.db").string());
    CExporter::Run(other);
    EXPECT_EQ(ReadFile(dir.file("b-" + name)), first);
  }
  // A Maildir is a folder, so it is compared as a map from file name to content, which makes
  // directory listing order irrelevant.
  CExporter::Run(Options(ExportFormat::Maildir, "m1"));
  CExportOptions other = Options(ExportFormat::Maildir, "m2");
  other.archive = platform::NarrowToWide(dir.file("other.db").string());
  CExporter::Run(other);
  std::map<std::string, std::string> first, second;
  for (const auto& e : fs::directory_iterator(dir.file("m1") / "cur")) first[e.path().filename()] = ReadFile(e.path());
  for (const auto& e : fs::directory_iterator(dir.file("m2") / "cur")) second[e.path().filename()] = ReadFile(e.path());
  EXPECT_EQ(first, second);
  // The size check catches two messages sharing one file name, which the map comparison alone
  // would hide.
  EXPECT_EQ(first.size(), TrickyMessages().size());
}

TEST_F(ExportTest, OneBoxOnly) {
  CExporter::Run(Options(ExportFormat::JsonLines, "in.jsonl", {Box::Outbox}));
  std::istringstream lines(ReadFile(dir.file("in.jsonl")));
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // at() throws if a line lacks "box", failing the test with the exception.
    EXPECT_EQ(nlohmann::json::parse(line).at("box"), "outbox");
  }
  EXPECT_EQ(count, Expected(Box::Outbox).size());
}

// An export that does not complete leaves an existing file as it was and no
// temporary file behind. A Maildir keeps what it held and gains only
// complete messages: each was renamed into cur/ whole.
struct FailureCase {
  // stop and breakArchive are set separately: each case fails the export in exactly one of the two
  // ways.
  const char* name;
  ExportFormat format;
  const char* output;
  bool stop;           // stopped by the caller after the first message
  bool breakArchive;   // the outbox table is gone: the read fails midway
};

class ExportFailureTest : public ExportTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Every path under the test folder, folders included, so a leftover temporary file or folder
  // anywhere changes the set.
  std::set<fs::path> Files() const {
    std::set<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) files.insert(e.path());
    return files;
  }

  // Every file the failed export added to the Maildir `output` is a whole
  // message of the archive in cur/; tmp/ is left empty.
  static std::size_t ExpectAddedMessagesComplete(const fs::path& output, const std::set<fs::path>& before,
                                                 const std::set<fs::path>& after) {
    // std::includes needs sorted ranges, which std::set gives: nothing that was there before may
    // disappear.
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
    EXPECT_TRUE(fs::is_empty(output / "tmp"));
    std::set<std::string> ids;
    for (const TestMessage& m : TrickyMessages()) ids.insert(m.id + "@mixi.jp");
    std::size_t added = 0;
    for (const fs::path& file : after) {
      if (before.contains(file)) continue;
      SCOPED_TRACE(file);
      // Each new path must sit directly in cur/ and parse as one message whose Message-Id is one
      // of the archive's.
      EXPECT_EQ(file.parent_path(), output / "cur");
      const std::vector<ParsedMail> mails = ParseMessages(ReadFile(file), GMIME_FORMAT_MESSAGE);
      EXPECT_EQ(mails.size(), 1u);
      if (!mails.empty()) {
        EXPECT_TRUE(ids.contains(mails[0].messageId)) << mails[0].messageId;
      }
      ++added;
    }
    return added;
  }
};

TEST_P(ExportFailureTest, ExistingOutputStaysAndNothingIsLeftBehind) {
  const FailureCase& c = GetParam();
  const fs::path output = dir.file(c.output);
  if (c.format == ExportFormat::Maildir) {
    // The Maildir case starts from an earlier outbox-only export so there is existing mail to
    // keep; the file cases start from a file whose text must survive.
    CExporter::Run(Options(ExportFormat::Maildir, c.output, {Box::Outbox}));
  } else {
    std::ofstream(output) << "previous export";
  }
  std::set<fs::path> filesBefore = Files();
  const std::string previous = c.format == ExportFormat::Maildir ? "" : ReadFile(output);

  CExportOptions options = Options(c.format, c.output);
  if (c.stop) {
    // The counter lives in a shared_ptr so every copy of the std::function counts together; the
    // first call gives 1 and returns false, the second gives 2 and stops, so exactly one message
    // is exported.
    auto calls = std::make_shared<int>(0);
    options.stopRequested = [calls] { return ++*calls > 1; };
    const CExportResult result = CExporter::Run(options);
    EXPECT_TRUE(result.stopped);
    // Only a Maildir holds part of the export now; a file was not replaced.
    EXPECT_EQ(result.partial, c.format == ExportFormat::Maildir);
  }
  if (c.breakArchive) {
    // Dropping the outbox table makes the read throw partway through; the file set is taken again
    // afterwards so changes made by the drop itself are not counted against the export.
    sqlite3plus::SqliteConnection(options.archive).prepare(std::wstring(L"DROP TABLE mixi_outbox;"))->execute();
    filesBefore = Files();
    EXPECT_THROW(CExporter::Run(options), sqlite3plus::SqliteException);
  }

  const std::set<fs::path> filesAfter = Files();
  if (c.format == ExportFormat::Maildir) {
    const std::size_t added = ExpectAddedMessagesComplete(output, filesBefore, filesAfter);
    // The message written before the stop was put in place.
    if (c.stop) {
      EXPECT_EQ(added, 1u);
    }
  } else {
    // An unchanged file set means no temporary file was left, and the old text shows the previous
    // output was not replaced.
    EXPECT_EQ(filesAfter, filesBefore);
    EXPECT_EQ(ReadFile(output), previous);
  }
}

// Eight cases: each of the four formats is once stopped by the caller and once broken by a failing
// read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFailureTest,
    ::testing::Values(FailureCase{"MboxStopped", ExportFormat::Mbox, "o.mbox", true, false},
                      FailureCase{"JsonlStopped", ExportFormat::JsonLines, "o.jsonl", true, false},
                      FailureCase{"HtmlStopped", ExportFormat::Html, "o.html", true, false},
                      FailureCase{"MaildirStopped", ExportFormat::Maildir, "o.md", true, false},
                      FailureCase{"MboxReadFails", ExportFormat::Mbox, "o.mbox", false, true},
                      FailureCase{"JsonlReadFails", ExportFormat::JsonLines, "o.jsonl", false, true},
                      FailureCase{"HtmlReadFails", ExportFormat::Html, "o.html", false, true},
                      FailureCase{"MaildirReadFails", ExportFormat::Maildir, "o.md", false, true}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// A second export into the same Maildir adds its messages beside those of
// the first; a folder that is not a Maildir is never written into.
TEST_F(ExportTest, MaildirAddsToAnEarlierExportButNeverWritesIntoAnotherFolder) {
  // The second export adds the inbox beside the outbox of the first; files are told apart by
  // ".inbox-" in their names.
  CExporter::Run(Options(ExportFormat::Maildir, "mail", {Box::Outbox}));
  CExporter::Run(Options(ExportFormat::Maildir, "mail", {Box::Inbox}));
  std::map<std::string, std::size_t> files;
  for (const auto& e : fs::directory_iterator(dir.file("mail") / "cur")) {
    const std::string name = e.path().filename().string();
    ++files[name.find(".inbox-") != std::string::npos ? "inbox" : "outbox"];
  }
  EXPECT_EQ(files["inbox"], Expected(Box::Inbox).size());
  EXPECT_EQ(files["outbox"], Expected(Box::Outbox).size());

  fs::create_directory(dir.file("documents"));
  std::ofstream(dir.file("documents") / "keep.txt") << "mine";
  // A folder with other content but no Maildir layout is refused with CExportError and keeps its
  // one file untouched; a file format aimed at a folder is refused too.
  EXPECT_THROW(CExporter::Run(Options(ExportFormat::Maildir, "documents")), CExportError);
  EXPECT_EQ(ReadFile(dir.file("documents") / "keep.txt"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("documents")), fs::directory_iterator()), 1);
  EXPECT_THROW(CExporter::Run(Options(ExportFormat::JsonLines, "documents")), CExportError);
}

TEST(ExportEmptyArchiveTest, EveryFormatWritesAValidEmptyExport) {
  TempDir dir;
  // An archive with no messages must still yield an output for every format.
  WriteArchive(dir.file("mixi_001.db").string(), {});
  GMimeInit::Ensure();
  for (const auto& [format, name] : std::vector<std::pair<ExportFormat, std::string>>{
           {ExportFormat::Mbox, "e.mbox"}, {ExportFormat::JsonLines, "e.jsonl"}, {ExportFormat::Html, "e.html"},
           {ExportFormat::Maildir, "e.md"}}) {
    CExportOptions options;
    options.archive = platform::NarrowToWide(dir.file("mixi_001.db").string());
    options.format = format;
    options.output = dir.file(name);
    options.boxes = {Box::Inbox, Box::Outbox};
    EXPECT_EQ(CExporter::Run(options).messages, 0u) << name;
    EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  }
  // The mbox and JSON Lines exports are empty files, while the HTML is still a complete page
  // ending in "</html>".
  EXPECT_EQ(fs::file_size(dir.file("e.mbox")), 0u);
  EXPECT_EQ(fs::file_size(dir.file("e.jsonl")), 0u);
  EXPECT_NE(ReadFile(dir.file("e.html")).find("</html>"), std::string::npos);
}

// --- texts as the site showed them --------------------------------------------

// What a reader of one export sees of each message, by message id.
struct Seen {
  // The defaulted == lets whole maps be compared with EXPECT_EQ, and the stream operator makes a
  // failing entry readable.
  std::string nickname, title, body;
  bool operator==(const Seen&) const = default;
};
using SeenMessages = std::map<std::string, Seen>;

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{" << seen.nickname << " | " << seen.title << " | " << seen.body << "}";
}

Seen FromMail(const ParsedMail& mail, bool mboxQuoted) {
  // The nickname is the other party's: the To name when the message is from me, otherwise the From
  // name.
  return {mail.fromAddress == "me@mixi.invalid" ? mail.toName : mail.fromName, mail.subject,
          TrimNewlines(mboxQuoted ? Unquote(mail.body) : mail.body)};
}

// The text before '@'; a Message-Id without '@' is returned whole, since find gives npos.
std::string IdOfMail(const ParsedMail& mail) { return mail.messageId.substr(0, mail.messageId.find('@')); }

SeenMessages SeenInMbox(const fs::path& output) {
  SeenMessages seen;
  for (const ParsedMail& mail : ParseMessages(ReadFile(output), GMIME_FORMAT_MBOX)) {
    seen[IdOfMail(mail)] = FromMail(mail, true);
  }
  return seen;
}

SeenMessages SeenInMaildir(const fs::path& output) {
  SeenMessages seen;
  // A later file with the same id replaces the earlier entry in the map.
  for (const auto& file : fs::directory_iterator(output / "cur")) {
    for (const ParsedMail& mail : ParseMessages(ReadFile(file.path()), GMIME_FORMAT_MESSAGE)) {
      seen[IdOfMail(mail)] = FromMail(mail, false);
    }
  }
  return seen;
}

SeenMessages SeenInJsonLines(const fs::path& output) {
  SeenMessages seen;
  std::istringstream lines(ReadFile(output));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json object = nlohmann::json::parse(line);
    // at() throws on a missing field, so a line without id, nickname, title or body fails the
    // test.
    seen[object.at("id").get<std::string>()] = {object.at("nickname").get<std::string>(),
                                                object.at("title").get<std::string>(),
                                                TrimNewlines(object.at("body").get<std::string>())};
  }
  return seen;
}

// What a browser shows of the page's escaped text.
std::string Unescape(std::string_view html) {
  // Decodes in one left-to-right pass: "&amp;lt;" gives "&" from "&amp;" and then copies "lt;" as
  // text, so the result is "&lt;", decoded once and not twice.
  const std::pair<std::string_view, char> references[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string text;
  for (std::size_t at = 0; at < html.size();) {
    const auto* found = std::find_if(std::begin(references), std::end(references),
                                     [&](const auto& r) { return html.substr(at).starts_with(r.first); });
    if (found != std::end(references)) {
      text += found->second;
      at += found->first.size();
    } else {
      text += html[at++];
    }
  }
  return text;
}

// The text between `open` and `close` after `from`.
std::string Between(const std::string& html, std::size_t from, const std::string& open, const std::string& close) {
  // A missing opening marker returns a text that cannot equal any expected value, so the
  // comparison fails visibly; a missing closing marker takes the rest of the page.
  const std::size_t start = html.find(open, from);
  if (start == std::string::npos) return "(missing " + open + ")";
  const std::size_t end = html.find(close, start + open.size());
  return html.substr(start + open.size(), end - start - open.size());
}

// The articles.
SeenMessages SeenInHtml(const fs::path& output) {
  // Each field is searched from the start of its article, in the order id, meta line, title, body;
  // the article id has the form "inbox-<id>", and the part after the first '-' is the key.
  SeenMessages seen;
  const std::string html = ReadFile(output);
  const std::string articleOpen = "<article id=\"";
  for (std::size_t at = html.find(articleOpen); at != std::string::npos; at = html.find(articleOpen, at + 1)) {
    const std::string anchor = Between(html, at, articleOpen, "\"");
    std::string user = Between(html, at, "<p class=\"meta\">", " (ID ");
    // The name runs from after the label's ": " up to " (ID ".
    user = Unescape(user.substr(user.find(": ") + 2));  // after "差出人: " or "宛先: "
    const std::string title = Unescape(Between(html, at, "<h3>", "</h3>"));
    const std::string body = TrimNewlines(Unescape(Between(html, at, "<div class=\"body\">", "</div>")));
    seen[anchor.substr(anchor.find('-') + 1)] = {user, title, body};
  }
  return seen;
}

// read is the parser for the format's own output, so one test body covers all four formats.
struct ShownCase : testcases::NamedCase {
  ExportFormat format;
  const char* output;
  SeenMessages (*read)(const fs::path& output);
};

class ExportShownTextTest : public ::testing::TestWithParam<ShownCase> {
 protected:
  void SetUp() override { GMimeInit::Ensure(); }
  TempDir dir;
};

// Titles and nicknames with their references decoded once, bodies as the
// site showed them (no empty first line, no blank line between lines), and
// the archive's file exactly as it was.
TEST_P(ExportShownTextTest, EveryExportShowsTheTextsAsTheSiteDid) {
  // Expected values come from the site-style texts, while the archive stores their raw form; the
  // archive's bytes are kept to prove the export only reads it.
  const ShownCase& c = GetParam();
  const fs::path archive = dir.file("mixi_001.db");
  std::vector<TestMessage> stored;
  SeenMessages expected;
  for (const SiteStyleMessage& m : SiteStyleMessages()) {
    stored.push_back(m.stored);
    expected[m.stored.id] = {m.nickname, m.title, TrimNewlines(m.body)};
  }
  WriteArchive(archive.string(), stored);
  const std::string archiveBytes = ReadFile(archive);

  CExportOptions options;
  options.archive = platform::NarrowToWide(archive.string());
  options.format = c.format;
  options.output = dir.file(c.output);
  options.boxes = {Box::Inbox, Box::Outbox};
  ASSERT_EQ(CExporter::Run(options).messages, stored.size());

  EXPECT_EQ(c.read(options.output), expected);
  // EXPECT_TRUE on == prints only the message on failure, not both copies of the database.
  EXPECT_TRUE(ReadFile(archive) == archiveBytes) << "the export changed the archive";
}

// One case per format, each paired with the reader for that format.
INSTANTIATE_TEST_SUITE_P(
    Formats, ExportShownTextTest,
    ::testing::Values(ShownCase{{"Mbox"}, ExportFormat::Mbox, "out.mbox", &SeenInMbox},
                      ShownCase{{"Maildir"}, ExportFormat::Maildir, "mail", &SeenInMaildir},
                      ShownCase{{"JsonLines"}, ExportFormat::JsonLines, "out.jsonl", &SeenInJsonLines},
                      ShownCase{{"Html"}, ExportFormat::Html, "out.html", &SeenInHtml}),
    [](const ::testing::TestParamInfo<ShownCase>& param) { return std::string(param.param.name); });

}  // namespace
