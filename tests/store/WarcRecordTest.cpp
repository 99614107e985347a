// The pieces of a WARC record: base32 and SHA-1 digests, the head the page
// file keeps, and the split of a response block into head and payload.
#include "store/WarcRecord.h"

#include <gtest/gtest.h>

#include "store/KeptHead.h"
#include "store/WarcDigest.h"
#include "tests/support/NamedCase.h"

namespace {

// Base32 must give each vector's text exactly, '=' padding included. Empty input gives an empty
// string.
TEST(WarcDigest, Base32FollowsRfc4648) {
  // The test vectors of RFC 4648, section 10.
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "MY======"},
      {"fo", "MZXQ===="},
      {"foo", "MZXW6==="},
      {"foob", "MZXW6YQ="},
      {"fooba", "MZXW6YTB"},
      {"foobar", "MZXW6YTBOI======"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base32(c.bytes), c.text) << c.bytes;
  // The explicit length 3 keeps the zero byte inside the input, so it is encoded as data and not
  // taken as the end of a C string.
  EXPECT_EQ(Base32(std::string("\xFF\x00\x80", 3)), "74AIA===");
}

// Sha1Digest gives "sha1:" followed by the Base32 of the 20-byte SHA-1, which is 32 characters
// with no padding because 160 bits divide evenly by 5. The comment above each case is the same
// digest written in hex.
TEST(WarcDigest, Sha1DigestsAreKnownAnswers) {
  const struct {
    const char* bytes;
    const char* digest;
  } cases[] = {
      // da39a3ee5e6b4b0d3255bfef95601890afd80709
      {"", "sha1:3I42H3S6NNFQ2MSVX7XZKYAYSCX5QBYJ"},
      // a9993e364706816aba3e25717850c26c9cd0d89d
      {"abc", "sha1:VGMT4NSHA2AWVOR6EVYXQUGCNSONBWE5"},
      // 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12
      {"The quick brown fox jumps over the lazy dog", "sha1:F7KODRT2FUUPZ3MET3Q3W5XHHENZH2YS"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha1Digest(c.bytes), c.digest) << c.bytes;
}

TEST(WarcRecordSplit, TheHeadEndsAtTheFirstBlankLine) {
  const struct {
    const char* block;
    const char* head;
    const char* payload;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", "HTTP/1.1 200 OK\r\nA: b\r\n", "body"},
      {"HTTP/1.1 200 OK\r\n\r\nx\r\n\r\ny", "HTTP/1.1 200 OK\r\n", "x\r\n\r\ny"},
      {"HTTP/1.1 204 No Content\r\n\r\n", "HTTP/1.1 204 No Content\r\n", ""},
      {"no blank line\r\n", "no blank line\r\n", ""},
  };
  // The head keeps its own final CR LF but not the blank line. The payload is everything after the
  // first CR LF CR LF, even if it holds more blank lines. Without a blank line, the whole block is
  // head and the payload is empty.
  for (const auto& c : cases) {
    const HttpMessageParts parts = SplitHttpMessage(c.block);
    EXPECT_EQ(parts.head, c.head) << c.block;
    EXPECT_EQ(parts.payload, c.payload) << c.block;
  }
}

// Header compares names without regard to case and returns the first match, so the later
// "warc-type" is never returned. An absent name gives nullptr.
TEST(WarcRecordHeader, IsFoundInAnyCaseFirstOneFirst) {
  WarcRecord record;
  record.headers = {{"WARC-Type", "response"}, {"warc-type", "second"}, {"Content-Length", "0"}};
  ASSERT_NE(record.Header("WARC-TYPE"), nullptr);
  EXPECT_EQ(*record.Header("WARC-TYPE"), "response");
  EXPECT_EQ(*record.Header("content-length"), "0");
  EXPECT_EQ(record.Header("WARC-Target-URI"), nullptr);
}

// A raw head, the size of the body stored with it, and the head that KeptHead must give back. The
// name comes from NamedCase.
struct KeptHeadCase : testcases::NamedCase {
  const char* head;
  std::size_t bodySize;
  const char* kept;
};

class KeptHeadTest : public ::testing::TestWithParam<KeptHeadCase> {};

TEST_P(KeptHeadTest, KeepsTheHeadButNoCredentialsAndNoChunking) {
  // The body size matters only when a chunked Transfer-Encoding is replaced by a Content-Length.
  // In the other cases it does not change the output.
  EXPECT_EQ(KeptHead(GetParam().head, GetParam().bodySize), GetParam().kept);
}

// In the chunked case the old "Content-Length: 99" is dropped and the new length takes the place
// of the encoding line, after "A: 1". "Proxy-Authorization :", with a blank before the colon,
// still counts as a credential name, and the indented "path=/" line goes with the Set-Cookie it
// continues.
INSTANTIATE_TEST_SUITE_P(
    Heads, KeptHeadTest,
    ::testing::Values(
        KeptHeadCase{{"an ordinary head stays byte for byte"},
                     "HTTP/1.1 200 OK\r\nDate: Sun, 13 Dec 2026 10:00:00 GMT\r\nContent-Type: text/html; "
                     "charset=EUC-JP\r\nContent-Length: 5\r\nX-Odd:  two  blanks \r\n",
                     5,
                     "HTTP/1.1 200 OK\r\nDate: Sun, 13 Dec 2026 10:00:00 GMT\r\nContent-Type: text/html; "
                     "charset=EUC-JP\r\nContent-Length: 5\r\nX-Odd:  two  blanks \r\n"},
        KeptHeadCase{{"credential fields go in any case, with their folded lines"},
                     "HTTP/1.1 200 OK\r\nSet-Cookie: session=s1;\r\n  path=/\r\nA: 1\r\ncookie: c=2\r\n"
                     "SET-COOKIE2: x=3\r\nAuthorization: Basic eDp5\r\nProxy-Authorization : Basic eg==\r\nB: 2\r\n",
                     0, "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n"},
        KeptHeadCase{{"only those names: a longer name or a value that mentions one stays"},
                     "HTTP/1.1 200 OK\r\nSet-Cookie-Policy: none\r\nX-Note: Cookie: none\r\n", 0,
                     "HTTP/1.1 200 OK\r\nSet-Cookie-Policy: none\r\nX-Note: Cookie: none\r\n"},
        KeptHeadCase{{"a chunked head gets the body's length in place of its encoding"},
                     "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nA: 1\r\nTransfer-Encoding: chunked\r\nB: 2\r\n", 1234,
                     "HTTP/1.1 200 OK\r\nA: 1\r\nContent-Length: 1234\r\nB: 2\r\n"},
        KeptHeadCase{{"two encoding lines make one length"},
                     "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip\r\nTRANSFER-ENCODING: chunked\r\n", 0,
                     "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"},
        KeptHeadCase{{"without chunking a length that disagrees stays (a truncated body)"},
                     "HTTP/1.1 200 OK\r\nContent-Length: 900000\r\n", 10,
                     "HTTP/1.1 200 OK\r\nContent-Length: 900000\r\n"},
        KeptHeadCase{{"blank lines go and every line ends in CR LF"}, "HTTP/1.1 200 OK\nA: 1\r\nB: 2\r\n\r\n", 0,
                     "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n"},
        KeptHeadCase{{"a last line without its end gets one"}, "HTTP/1.1 302 Found\r\nLocation: /x", 0,
                     "HTTP/1.1 302 Found\r\nLocation: /x\r\n"}));

}  // namespace
