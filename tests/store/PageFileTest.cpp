// The page file beside the archive: what it keeps of each response, how it
// gets over a crash mid-write, and how it leaves a damaged file alone.
#include "store/CPageFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "platform/CFileDescriptor.h"
#include "platform/TextConvert.h"
#include "platform/WriteAll.h"
#include "store/CPageFileReader.h"
#include "store/DeflateStream.h"
#include "store/KeptPage.h"
#include "store/PageFileError.h"
#include "store/WarcDigest.h"
#include "store/WarcRecord.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/NamedCase.h"
#include "tests/support/TempDir.h"

namespace {

using storetest::FileBytes;
using storetest::WriteFile;

// A message page as the site sends it: EUC-JP text with a NUL and a blank
// line inside, which must come back untouched.
KeptPage MessagePage(int n) {
  // Each n gives a different target URI, so read-back records can be matched to the pages they
  // came from.
  KeptPage page;
  page.targetUri = "http://mixi.jp/view_message.pl?id=" + std::to_string(n) + "&box=inbox";
  // Starting from std::string makes each + a string append, so the '\0' becomes part of the body
  // instead of ending a literal.
  page.body = std::string("<html><body>\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\r\n\r\n") + '\0' + "message " +
              std::to_string(n) + "</body></html>";
  // Content-Length is computed from the finished body, which is why the head is built after it.
  page.head = "HTTP/1.1 200 OK\r\nDate: Sun, 13 Dec 2026 10:00:00 GMT\r\nContent-Type: text/html; charset=EUC-JP\r\n"
              "Content-Length: " + std::to_string(page.body.size()) + "\r\n";
  return page;
}

// A page larger than the reader's buffers whose bytes do not compress.
KeptPage LargePage(int n, std::size_t size) {
  // LargePage changes only the URI and the body of the message page; the head comes from
  // MessagePage as it is.
  KeptPage page = MessagePage(n);
  page.targetUri = "http://mixi.jp/list_message.pl?page=" + std::to_string(n) + "&box=inbox";
  page.body.resize(size);
  // The seed depends on n, so two large pages never share their bytes.
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(n);
  for (char& c : page.body) {
    // A linear congruential step, with the top byte of the state used as each character.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return page;
}

// Every gzip member of `bytes` inflated by zlib alone, as any gzip tool
// would; a failure when the bytes are not whole gzip members.
std::string Gunzip(const std::string& bytes) {
  // The zeroed stream leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of a zlib
  // one.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string text;
  std::vector<char> buffer(64 * 1024);
  bool whole = true;
  while (stream.avail_in > 0) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    // The output of each call is kept even when that call fails, so the text read so far is still
    // returned.
    text.append(buffer.data(), buffer.size() - stream.avail_out);
    // Z_STREAM_END ends one member, and inflateReset starts the next from the input that remains;
    // whole stays true only when the last call closed a member.
    whole = result == Z_STREAM_END;
    if (whole) {
      inflateReset(&stream);
    } else if (result != Z_OK) {
      // A data error or a member that stops mid-way ends the loop with whole false.
      break;
    }
  }
  inflateEnd(&stream);
  // A member cut short, or bytes left over after the last member, fail this check.
  EXPECT_TRUE(whole && stream.avail_in == 0) << "the file is not whole gzip members";
  return text;
}

std::string Field(const WarcRecord& record, std::string_view name) {
  const std::string* value = record.Header(name);
  // "<absent>" marks a missing header, so it can't be mistaken for a header with an empty value;
  // the warcinfo record's missing target URI shows up this way.
  return value != nullptr ? *value : "<absent>";
}

std::vector<std::string> Fields(const std::vector<WarcRecord>& records, std::string_view name) {
  std::vector<std::string> values;
  for (const WarcRecord& record : records) values.push_back(Field(record, name));
  return values;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PageFileTest : public ::testing::Test {
 protected:
  void Append(const KeptPage& page) { CPageFile(file.wstring()).Append(page); }

  // Appends with a new object, as a new run would; the file's size after.
  std::uint64_t AppendedSize(const KeptPage& page) {
    // The size after this append is also where the next page's member will start.
    Append(page);
    return std::filesystem::file_size(file);
  }

  // The gzip member CPageFile appends for `page` to a file that is not new.
  static std::string RecordMember(const KeptPage& page) {
    // The throwaway file first receives a page of its own, so its warcinfo record is already
    // written; the bytes that the second append adds are then only the response member of `page`.
    TempDir elsewhere;
    const auto other = elsewhere.file("other.warc.gz");
    CPageFile(other.wstring()).Append(MessagePage(0));
    const std::uint64_t start = std::filesystem::file_size(other);
    CPageFile(other.wstring()).Append(page);
    return FileBytes(other).substr(start);
  }

  // A PageFileError thrown by Next escapes from here and fails the test; ReadUntilError is the
  // version that catches it.
  std::vector<WarcRecord> ReadAll() {
    CPageFileReader reader(file.wstring());
    std::vector<WarcRecord> records;
    WarcRecord record;
    while (reader.Next(record)) records.push_back(record);
    return records;
  }

  // The records read before the reader gave up, and why ("" when it did not).
  std::pair<std::vector<WarcRecord>, std::string> ReadUntilError() {
    std::vector<WarcRecord> records;
    try {
      CPageFileReader reader(file.wstring());
      WarcRecord record;
      while (reader.Next(record)) records.push_back(record);
    } catch (const PageFileError& e) {
      // The records read before the throw are returned together with the reason.
      return {records, e.what()};
    }
    return {records, ""};
  }

  TempDir dir;
  // file's initializer uses dir, which works because dir is declared first.
  std::filesystem::path file = dir.file("mixi_001.warc.gz");
};

// Going by the cases, a .db extension is replaced, other extensions such as .sqlite are kept and
// get .warc.gz appended, and a name that begins with a dot, such as .db, counts as having no
// extension.
TEST(PageFileName, IsTheArchivesNameWithItsLastExtensionReplaced) {
  const struct {
    const wchar_t* archive;
    const wchar_t* pages;
  } cases[] = {
      {L"mixi_001.db", L"mixi_001.warc.gz"},
      {L"/home/me/Mail/mixi_001.db", L"/home/me/Mail/mixi_001.warc.gz"},
      {L"archive.backup.sqlite", L"archive.backup.sqlite.warc.gz"},
      {L"archive", L"archive.warc.gz"},
      {L"dir.db/archive", L"dir.db/archive.warc.gz"},
      {L"./archive", L"./archive.warc.gz"},
      {L".db", L".db.warc.gz"},
      {L"/home/me/.archive", L"/home/me/.archive.warc.gz"},
      {L"/home/me/.db", L"/home/me/.db.warc.gz"},
      {L"\x65e5\x8a18.db", L"\x65e5\x8a18.warc.gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CPageFile::PathFor(c.archive), c.pages) << platform::WideToNarrow(c.archive);
  }
}

TEST_F(PageFileTest, ResponsesReadBackAsTheyWereReceived) {
  KeptPage listPage = LargePage(2, 300 * 1024);
  // A truncated page is expected to carry "WARC-Truncated: length".
  listPage.truncated = true;
  const std::vector<KeptPage> pages = {MessagePage(1), listPage};
  for (const KeptPage& page : pages) Append(page);

  const std::vector<WarcRecord> records = ReadAll();
  // Two pages give three records, because the warcinfo record comes first; that is why the loop
  // below reads records[i + 1].
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].targetUri);
    const WarcRecord& record = records[i + 1];
    EXPECT_EQ(Field(record, "WARC-Type"), "response");
    EXPECT_EQ(Field(record, "WARC-Target-URI"), pages[i].targetUri);
    EXPECT_EQ(Field(record, "Content-Type"), "application/http; msgtype=response");
    EXPECT_EQ(Field(record, "Content-Length"), std::to_string(record.block.size()));
    EXPECT_EQ(Field(record, "WARC-Truncated"), pages[i].truncated ? "length" : "<absent>");
    const HttpMessageParts parts = SplitHttpMessage(record.block);
    EXPECT_EQ(parts.head, pages[i].head);
    EXPECT_TRUE(parts.payload == pages[i].body);  // no dump of 300 KB on failure
  }

  // The shape of a version 4 UUID, whose variant digit is 8, 9, a or b.
  const std::regex recordId("<urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}>");
  const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
  const std::vector<std::string> ids = Fields(records, "WARC-Record-ID");
  for (const std::string& id : ids) EXPECT_TRUE(std::regex_match(id, recordId)) << id;
  for (const std::string& when : Fields(records, "WARC-Date")) EXPECT_TRUE(std::regex_match(when, date)) << when;
  // A set no smaller than the list means that no record ID repeats.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

  // The file is plain gzip, one member per record, each record in WARC/1.1
  // and closed by a blank line.
  const std::string text = Gunzip(FileBytes(file));
  EXPECT_TRUE(text.starts_with("WARC/1.1\r\nWARC-Type: warcinfo\r\n"));
  EXPECT_TRUE(Contains(text, "\r\n\r\nWARC/1.1\r\nWARC-Type: response\r\n"));
  EXPECT_TRUE(text.ends_with(pages.back().body + "\r\n\r\n"));
}

TEST_F(PageFileTest, DigestsHoldAndAChangedBodyFailsTheCheck) {
  const KeptPage page = MessagePage(1);
  Append(page);
  const std::vector<WarcRecord> records = ReadAll();
  ASSERT_EQ(records.size(), 2u);
  const WarcRecord& kept = records[1];
  EXPECT_EQ(Field(kept, "WARC-Payload-Digest"), Sha1Digest(page.body));
  EXPECT_TRUE(PayloadDigestMatches(kept));
  EXPECT_TRUE(BlockDigestMatches(kept));

  WarcRecord changedBody = kept;
  // The last byte of the block is part of the payload, so both digests stop matching.
  changedBody.block.back() ^= 1;
  EXPECT_FALSE(PayloadDigestMatches(changedBody));
  EXPECT_FALSE(BlockDigestMatches(changedBody));

  WarcRecord changedHead = kept;
  // The status line is part of the head only, so the payload digest still holds while the block
  // digest does not.
  changedHead.block.replace(0, 8, "HTTP/1.0");
  EXPECT_TRUE(PayloadDigestMatches(changedHead));
  EXPECT_FALSE(BlockDigestMatches(changedHead));

  WarcRecord withoutDigests = kept;
  // Without digest fields the record counts as unchecked, and both checks report false instead of
  // true.
  std::erase_if(withoutDigests.headers, [](const auto& field) { return field.first.ends_with("-Digest"); });
  EXPECT_FALSE(PayloadDigestMatches(withoutDigests));
  EXPECT_FALSE(BlockDigestMatches(withoutDigests));
}

TEST_F(PageFileTest, CookiesAndCredentialsNeverReachTheFile) {
  KeptPage page = MessagePage(1);
  page.head =
      "HTTP/1.1 200 OK\r\nSet-Cookie: session=SECRET1; path=/\r\nContent-Type: text/html\r\ncookie: SECRET2\r\n"
      "Set-Cookie2: SECRET3\r\nAuthorization: Basic SECRET4\r\nProxy-Authorization: Basic SECRET5\r\n"
      "SET-COOKIE: a=b;\r\n SECRET6\r\nX-Kept: yes\r\n";
  Append(page);
  std::string text = Gunzip(FileBytes(file));
  EXPECT_FALSE(Contains(text, "SECRET")) << text;
  // Lowercasing the whole text first catches a header name left in any mix of cases.
  std::ranges::transform(text, text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_FALSE(Contains(text, "cookie"));
  EXPECT_FALSE(Contains(text, "authorization"));
  EXPECT_EQ(SplitHttpMessage(ReadAll().at(1).block).head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Kept: yes\r\n");
}

TEST_F(PageFileTest, AChunkedResponseIsKeptWithItsBodysLength) {
  KeptPage page = LargePage(1, 5000);
  page.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html; charset=EUC-JP\r\n";
  Append(page);
  const WarcRecord record = ReadAll().at(1);
  // Transfer-Encoding is replaced in place by a Content-Length of the body's 5000 bytes, and the
  // other fields keep their order.
  EXPECT_EQ(SplitHttpMessage(record.block).head,
            "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nContent-Type: text/html; charset=EUC-JP\r\n");
  EXPECT_TRUE(SplitHttpMessage(record.block).payload == page.body);
  EXPECT_TRUE(PayloadDigestMatches(record));
}

TEST(PageFileMode, ANewFileIsPrivateWhateverTheUmask) {
  // A mask of 0277 would clear the owner's write bit from any mode the umask applies to, so
  // getting 0600 under each of the three shows that the mode does not follow the umask.
  for (const mode_t mask : {0000, 0022, 0277}) {
    TempDir dir;
    const auto file = dir.file("mixi_001.warc.gz");
    const mode_t previous = ::umask(mask);
    EXPECT_NO_THROW(CPageFile(file.wstring()).Append(MessagePage(1))) << std::oct << mask;
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << mask;
  }
}

TEST_F(PageFileTest, AWarcinfoRecordOpensTheFileOnce) {
  // Two separate objects and then one object appending twice all write to the same file, yet only
  // one warcinfo record comes first.
  Append(MessagePage(1));
  Append(MessagePage(2));
  CPageFile third(file.wstring());
  third.Append(MessagePage(3));
  third.Append(MessagePage(4));

  const std::vector<WarcRecord> records = ReadAll();
  EXPECT_EQ(Fields(records, "WARC-Type"),
            (std::vector<std::string>{"warcinfo", "response", "response", "response", "response"}));
  const WarcRecord& info = records.at(0);
  EXPECT_EQ(Field(info, "WARC-Filename"), "mixi_001.warc.gz");
  EXPECT_EQ(Field(info, "Content-Type"), "application/warc-fields");
  EXPECT_TRUE(info.block.starts_with("software: Pavoke")) << info.block;
  EXPECT_TRUE(Contains(info.block, "\r\nformat: WARC File Format 1.1\r\n")) << info.block;
  EXPECT_NE(info.Header("WARC-Date"), nullptr);
  EXPECT_NE(info.Header("WARC-Record-ID"), nullptr);
}

TEST_F(PageFileTest, AnEmptyFileGetsItsWarcinfoRecord) {
  // An existing file of zero bytes is treated like a new file.
  WriteFile(file, "");
  Append(MessagePage(1));
  EXPECT_EQ(Fields(ReadAll(), "WARC-Type"), (std::vector<std::string>{"warcinfo", "response"}));
}

TEST_F(PageFileTest, AnAppendWaitsForAnotherProgramPartWayThroughItsRecord) {
  Append(MessagePage(1));
  // The other program holds the file's lock and has written half its record.
  const std::string record = RecordMember(MessagePage(3));
  // O_APPEND makes this descriptor write at the end of the file, the way another program's appends
  // would.
  CFileDescriptor other(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_GE(other.get(), 0);
  // The other program's exclusive flock is expected to keep the appender thread waiting until the
  // lock is released below.
  ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
  ASSERT_EQ(WriteAll(other.get(), std::string_view(record).substr(0, record.size() / 2)), 0);

  std::string failure;
  std::thread appender([this, &failure] {
    try {
      Append(MessagePage(4));
    } catch (const PageFileError& e) {
      failure = e.what();
    }
  });
  // The pause gives the thread time to reach the lock; if the append did not wait, its member
  // would land inside the half-written record.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(WriteAll(other.get(), std::string_view(record).substr(record.size() / 2)), 0);
  ::flock(other.get(), LOCK_UN);
  appender.join();
  EXPECT_EQ(failure, "");

  // A member interleaved with the other program's bytes would make this check fail.
  Gunzip(FileBytes(file));
  // The other program's record comes before page 4, because that append could only go ahead once
  // the lock was freed.
  EXPECT_EQ(Fields(ReadAll(), "WARC-Target-URI"),
            (std::vector<std::string>{"<absent>", MessagePage(1).targetUri, MessagePage(3).targetUri,
                                      MessagePage(4).targetUri}));
}

TEST_F(PageFileTest, AFailedWriteLeavesNoPartOfTheRecordBehind) {
  Append(MessagePage(1));
  const std::string before = FileBytes(file);
  {
    // The file may grow by 100 bytes only: the record's write stops part way.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // The new limit allows 100 bytes more than the current file size, which is far less than the
    // 10,000-byte page needs.
    limited.rlim_cur = before.size() + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
      Append(LargePage(2, 10000));
    } catch (const PageFileError& e) {
      message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(Contains(message, file.string())) << message;
    // This is the system's text for EFBIG.
    EXPECT_TRUE(Contains(message, "File too large")) << message;
  }
  // The part of the record that got written has been removed, so the file is byte for byte what it
  // was before.
  EXPECT_EQ(FileBytes(file), before);
  Append(MessagePage(3));
  EXPECT_EQ(Fields(ReadAll(), "WARC-Target-URI"),
            (std::vector<std::string>{"<absent>", MessagePage(1).targetUri, MessagePage(3).targetUri}));
}

// ---- a crash mid-write: the last member is cut short ----

struct CutCase : testcases::NamedCase {
  // Where the file ends, given the start and end of its last member.
  std::uint64_t (*cut)(std::uint64_t start, std::uint64_t end);
};

class PageFileCutTest : public PageFileTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(PageFileCutTest, EarlierRecordsStayAndTheNextAppendGoesAfterThem) {
  Append(MessagePage(1));
  // The size after page 2 is where page 3's member starts, and the cut cases measure from that
  // offset.
  const std::uint64_t lastStart = AppendedSize(MessagePage(2));
  const std::uint64_t lastEnd = AppendedSize(LargePage(3, 100 * 1024));
  const std::string whole = FileBytes(file);
  std::filesystem::resize_file(file, GetParam().cut(lastStart, lastEnd));

  const auto [readable, why] = ReadUntilError();
  // The reader hands out warcinfo, page 1 and page 2 before it meets the cut member.
  EXPECT_EQ(readable.size(), 3u);
  EXPECT_TRUE(Contains(why, "truncated")) << why;
  EXPECT_TRUE(Contains(why, "at byte " + std::to_string(lastStart))) << why;

  Append(MessagePage(4));
  const std::string after = FileBytes(file);
  // The next append leaves every byte before the cut member as it was, and cuts only the partial
  // member.
  EXPECT_TRUE(after.compare(0, lastStart, whole, 0, lastStart) == 0);
  Gunzip(after);
  EXPECT_EQ(Fields(ReadAll(), "WARC-Target-URI"),
            (std::vector<std::string>{"<absent>", MessagePage(1).targetUri, MessagePage(2).targetUri,
                                      MessagePage(4).targetUri}));
}

// A gzip header is 10 bytes and its trailer 8, so s+6 falls inside the header and e-6 inside the
// trailer's check value.
INSTANTIATE_TEST_SUITE_P(
    CutPoints, PageFileCutTest,
    ::testing::Values(CutCase{{"after its first byte"}, [](std::uint64_t s, std::uint64_t) { return s + 1; }},
                      CutCase{{"inside the gzip header"}, [](std::uint64_t s, std::uint64_t) { return s + 6; }},
                      CutCase{{"right after the gzip header"}, [](std::uint64_t s, std::uint64_t) { return s + 10; }},
                      CutCase{{"half way"}, [](std::uint64_t s, std::uint64_t e) { return s + (e - s) / 2; }},
                      CutCase{{"inside the check value"}, [](std::uint64_t, std::uint64_t e) { return e - 6; }},
                      CutCase{{"one byte short"}, [](std::uint64_t, std::uint64_t e) { return e - 1; }}));

TEST_F(PageFileTest, AnotherProgramsCrashMidWriteIsCutBeforeThisOnesNextAppend) {
  // The same object appends before and after the other program's partial write.
  CPageFile pages(file.wstring());
  pages.Append(MessagePage(1));
  // The other program died half way through its record.
  const std::string record = RecordMember(MessagePage(3));
  // Half a member from another writer is placed at the end of the file, as a crash would leave it.
  WriteFile(file, FileBytes(file) + record.substr(0, record.size() / 2));

  // That partial member is cut first, so page 3 does not appear in the list below.
  pages.Append(MessagePage(4));
  Gunzip(FileBytes(file));
  EXPECT_EQ(Fields(ReadAll(), "WARC-Target-URI"),
            (std::vector<std::string>{"<absent>", MessagePage(1).targetUri, MessagePage(4).targetUri}));
}

// ---- damage that a crash does not leave: the file stays as it is ----

struct Offsets {
  std::uint64_t middle;  // start of the second response
  std::uint64_t last;    // start of the third response
  std::uint64_t end;
};

struct DamageCase : testcases::NamedCase {
  void (*damage)(std::string& bytes, const Offsets& at);
  std::uint64_t (*damagedMember)(const Offsets& at);
  std::size_t readable;  // records the reader hands out before it stops
};

class PageFileDamageTest : public PageFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PageFileDamageTest, NothingIsCutNorAppendedAndTheReaderStopsThere) {
  Offsets at{};
  Append(MessagePage(1));
  // The file size after page 1 is the offset where LargePage(2)'s member starts.
  at.middle = std::filesystem::file_size(file);
  at.last = AppendedSize(LargePage(2, 20000));
  at.end = AppendedSize(MessagePage(3));
  std::string damaged = FileBytes(file);
  GetParam().damage(damaged, at);
  WriteFile(file, damaged);
  // Both the writer's error and the reader's error have to name the start of the damaged member.
  const std::string where = "damaged at byte " + std::to_string(GetParam().damagedMember(at));

  std::string message;
  try {
    Append(MessagePage(4));
  } catch (const PageFileError& e) {
    message = e.what();
  }
  EXPECT_TRUE(Contains(message, where)) << message;
  EXPECT_TRUE(Contains(message, file.string())) << message;
  EXPECT_TRUE(Contains(message, "move it away")) << message;
  // Damage other than a cut is left in place: the failed append neither truncates the file nor
  // adds to it.
  EXPECT_TRUE(FileBytes(file) == damaged);

  const auto [readable, why] = ReadUntilError();
  EXPECT_EQ(readable.size(), GetParam().readable);
  EXPECT_TRUE(Contains(why, where)) << why;
}

// Unlike a cut member, a member with a wrong check value is not removed: in the third case byte
// end-8, the first byte of the last member's trailer, is changed, the reader gets warcinfo, page 1
// and page 2, and it reports the member that starts at last.
INSTANTIATE_TEST_SUITE_P(
    Damage, PageFileDamageTest,
    ::testing::Values(
        DamageCase{{"a changed byte inside a middle record"},
                   [](std::string& bytes, const Offsets& at) { bytes[(at.middle + at.last) / 2] ^= 0x55; },
                   [](const Offsets& at) { return at.middle; }, 2},
        DamageCase{{"a middle record that is no gzip member"},
                   [](std::string& bytes, const Offsets& at) { bytes[at.middle] = 'X'; },
                   [](const Offsets& at) { return at.middle; }, 2},
        DamageCase{{"a wrong check value closing the last record"},
                   [](std::string& bytes, const Offsets& at) { bytes[at.end - 8] ^= 1; },
                   [](const Offsets& at) { return at.last; }, 3},
        DamageCase{{"bytes after the last record that are no gzip member"},
                   [](std::string& bytes, const Offsets&) { bytes += "not gzip\n"; },
                   [](const Offsets& at) { return at.end; }, 4}));

// ---- reading back ----

TEST_F(PageFileTest, AnEmptyFileHasNoRecords) {
  WriteFile(file, "");
  EXPECT_TRUE(ReadAll().empty());
}

TEST_F(PageFileTest, ARecordThatIsNotWarcStopsTheReaderAtItsMember) {
  // Each text is a whole and valid gzip member whose content is not a well-formed WARC record, so
  // the failure comes from parsing and not from decompression.
  const char* const bad[] = {
      "hello\r\n\r\n",
      "WARC/1.1\r\nWARC-Type: response\r\n\r\n\r\n\r\n",                 // no Content-Length
      "WARC/1.1\r\nContent-Length: 1x\r\n\r\n1x\r\n\r\n",                 // not a number
      "WARC/1.1\r\nContent-Length: 10\r\n\r\nabc\r\n\r\n",                // a short block
      "WARC/1.1\r\nContent-Length: 3\r\n\r\nabcWARC/1.1\r\n",             // no blank line after the block
      "WARC/1.1\r\nno colon here\r\nContent-Length: 0\r\n\r\n\r\n\r\n",  // not a field
  };
  Append(MessagePage(1));
  const std::string good = FileBytes(file);
  for (const char* text : bad) {
    WriteFile(file, good + DeflateStream().Member(text));
    const auto [readable, why] = ReadUntilError();
    EXPECT_EQ(readable.size(), 2u) << text;
    // The reported offset is good.size(), which is the start of the bad member.
    EXPECT_TRUE(Contains(why, "damaged at byte " + std::to_string(good.size()))) << why;
  }
}

// Files of other tools: several records in one member, a record across
// members, and a member larger than the reader takes in at first.
TEST_F(PageFileTest, RecordsReadBackWhateverTheirMembers) {
  const auto record = [](const std::string& block) {
    return "WARC/1.1\r\nWARC-Type: resource\r\nContent-Length: " + std::to_string(block.size()) + "\r\n\r\n" +
           block + "\r\n\r\n";
  };
  // Filled by xorshift below; the seed is nonzero, so the state never sticks at zero.
  std::string big(5 * 1024 * 1024, '\0');  // does not compress: a member of about 5 MB
  std::uint64_t state = 88172645463325252ULL;
  for (char& c : big) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    c = static_cast<char>(state);
  }
  const std::string second = record("second");
  // The first member ends 20 bytes into the second record, and the second member holds the rest of
  // it, so one record spans two members.
  WriteFile(file, DeflateStream().Member(record("first") + second.substr(0, 20)) +
                      DeflateStream().Member(second.substr(20) + record("third")) +
                      DeflateStream().Member(record(big)) + DeflateStream().Member(record("last")));
  const std::vector<WarcRecord> records = ReadAll();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].block, "first");
  EXPECT_EQ(records[1].block, "second");
  EXPECT_EQ(records[2].block, "third");
  EXPECT_TRUE(records[3].block == big);
  EXPECT_EQ(records[4].block, "last");
}

TEST(PageFileErrors, NameTheFileAndTheSystemsReason) {
  TempDir dir;
  // The folder "gone" is never created, so the writer and the reader both fail to open the file
  // with ENOENT.
  const auto missing = dir.file("gone") / "mixi_001.warc.gz";
  for (const auto& attempt : std::vector<std::function<void()>>{
           [&] { CPageFile(missing.wstring()).Append(MessagePage(1)); },
           [&] { CPageFileReader reader(missing.wstring()); },
       }) {
    try {
      attempt();
      // Reached only when the attempt did not throw.
      ADD_FAILURE() << "no PageFileError";
    } catch (const PageFileError& e) {
      EXPECT_TRUE(Contains(e.what(), missing.string())) << e.what();
      EXPECT_TRUE(Contains(e.what(), "No such file or directory")) << e.what();
    }
  }
}

}  // namespace
