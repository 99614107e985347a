// FailureReason's stored keys and its English words.
#include "mixiLib/PageResult.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

// The loops below cast every integer from 0 up to this count to a FailureReason. The value has to
// match the number of enumerators from None through SignInUnexpected. A reason added without
// raising it is skipped by every loop in this file.
constexpr int kReasonCount = 13;  // None .. SignInUnexpected

// The loops walk the enum through its underlying integers. That works only if the enumerators run
// without gaps from 0.
FailureReason ReasonAt(int value) { return static_cast<FailureReason>(value); }

// Each of the 13 keys has to read back as the same reason through FailureReasonFromKey. No two
// reasons may share a key, and a key may hold only lowercase letters and hyphens.
TEST(FailureReasonKeyTest, EveryReasonRoundTripsThroughAKeyOfItsOwn) {
  std::set<std::string> keys;
  for (int value = 0; value < kReasonCount; ++value) {
    const FailureReason reason = ReasonAt(value);
    const std::string key = FailureReasonKey(reason);
    // Puts the key into any failure message, so the failing reason can be told from the others.
    SCOPED_TRACE(key);
    EXPECT_EQ(FailureReasonFromKey(key), reason);
    // std::set::insert returns false in .second when the key is already in the set, which is how a
    // shared key is caught.
    EXPECT_TRUE(keys.insert(key).second) << "shared key";
    // The char is cast to unsigned char because std::islower is undefined for a negative value
    // other than EOF.
    for (const char c : key) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '-') << c;
  }
}

// Pins every key to its literal text. A renamed key would leave stored results unreadable, and
// they would fall back as the next test shows.
TEST(FailureReasonKeyTest, KeysAreTheOnesWrittenInFiles) {
  // Files written by earlier runs hold these: they must never change.
  const struct {
    FailureReason reason;
    const char* key;
  } cases[] = {
      {FailureReason::None, "none"},
      {FailureReason::TransferFailed, "transfer-failed"},
      {FailureReason::TimedOut, "timed-out"},
      {FailureReason::HttpStatus, "http-status"},
      {FailureReason::ResponseCut, "response-cut"},
      {FailureReason::SignInForm, "sign-in-form"},
      {FailureReason::NoUserLink, "no-user-link"},
      {FailureReason::ArchiveWrite, "archive-write"},
      {FailureReason::Aborted, "aborted"},
      {FailureReason::SignInFailed, "sign-in-failed"},
      {FailureReason::SiteUnreachable, "site-unreachable"},
      {FailureReason::SignInRefused, "sign-in-refused"},
      {FailureReason::SignInUnexpected, "sign-in-unexpected"},
  };
  // EXPECT_STREQ compares the text of the returned C string, not its pointer.
  for (const auto& c : cases) EXPECT_STREQ(FailureReasonKey(c.reason), c.key);
}

// Lookup is exact. An empty string, an unknown word, different capitals, a trailing space or an
// underscore in place of the hyphen all read as TransferFailed, never as None.
TEST(FailureReasonKeyTest, UnknownKeyReadsAsTransferFailed) {
  for (const char* key : {"", "bogus", "Timed-Out", "timed-out ", "http_status"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(FailureReasonFromKey(key), FailureReason::TransferFailed);
  }
}

// With a detail, the words and the detail are joined by ": ". For example, TransferFailed with
// "Connection refused" gives "transfer failed: Connection refused", and with an empty detail it
// gives just "transfer failed". HttpStatus joins with a space instead ("HTTP status 500").
// SiteUnreachable puts the detail after "cannot reach", and with an empty detail it falls back to
// "cannot reach the site".
TEST(FailureReasonTextTest, WordsCarryTheDetail) {
  const struct {
    FailureReason reason;
    const char* detail;
    const char* text;
  } cases[] = {
      {FailureReason::HttpStatus, "500", "HTTP status 500"},
      {FailureReason::TransferFailed, "Connection refused", "transfer failed: Connection refused"},
      {FailureReason::TransferFailed, "", "transfer failed"},
      {FailureReason::TimedOut, "Operation too slow", "timed out: Operation too slow"},
      {FailureReason::ResponseCut, "", "response cut at the buffer limit"},
      {FailureReason::NoUserLink, "", "page without the user link"},
      {FailureReason::ArchiveWrite, "database is locked", "archive write failed: database is locked"},
      {FailureReason::SignInForm, "", "sign-in form after a new sign-in"},
      {FailureReason::SignInFailed, "", "sign-in failed"},
      {FailureReason::Aborted, "", "aborted"},
      {FailureReason::SiteUnreachable, "mixi.jp: Could not resolve host: mixi.jp",
       "cannot reach mixi.jp: Could not resolve host: mixi.jp"},
      {FailureReason::SiteUnreachable, "", "cannot reach the site"},
      {FailureReason::SignInRefused, "", "the site refused the e-mail address or password"},
      {FailureReason::SignInUnexpected, "HTTP status 500",
       "the site answered with an unexpected page: HTTP status 500"},
      {FailureReason::SignInUnexpected, "", "the site answered with an unexpected page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FailureReasonText(PageResult{c.reason, c.detail}), c.text);
  }
}

// With an empty detail, every reason still yields non-empty words that differ from those of every
// other reason.
TEST(FailureReasonTextTest, EveryReasonHasWordsOfItsOwn) {
  std::set<std::string> texts;
  for (int value = 0; value < kReasonCount; ++value) {
    const std::string text = FailureReasonText(PageResult{ReasonAt(value), std::string()});
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
}

// Exactly these four reasons count as sign-in failures. SignInForm, for one, does not.
TEST(FailureReasonTest, OnlyTheSignInReasonsAreSignInFailures) {
  const std::set<FailureReason> signIn = {FailureReason::SignInFailed, FailureReason::SiteUnreachable,
                                          FailureReason::SignInRefused, FailureReason::SignInUnexpected};
  for (int value = 0; value < kReasonCount; ++value) {
    SCOPED_TRACE(FailureReasonKey(ReasonAt(value)));
    EXPECT_EQ(IsSignInFailure(ReasonAt(value)), signIn.count(ReasonAt(value)) == 1);
  }
}

// A default PageResult is ok. Each reason from 1 on fails ok(), even with a detail set. Starting
// the loop at 1 relies on None being 0.
TEST(PageResultTest, OnlyNoneIsOk) {
  EXPECT_TRUE(PageResult().ok());
  for (int value = 1; value < kReasonCount; ++value) {
    const PageResult failed{ReasonAt(value), "detail"};
    EXPECT_FALSE(failed.ok()) << value;
  }
}

}  // namespace
