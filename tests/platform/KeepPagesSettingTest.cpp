// The [Archive] KeepPages switch as the window and the command line read it.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/CIniFile.h"
#include "platform/KeepPagesSetting.h"
#include "tests/support/TempDir.h"

namespace {

struct ValueCase {
  const char* value;
  bool keep;
};

class KeepPagesValueTest : public ::testing::TestWithParam<ValueCase> {};

// The value is printed in quotes on failure so that leading and trailing spaces show.
TEST_P(KeepPagesValueTest, ValueTurnsKeepingOnOrOff) {
  EXPECT_EQ(settings::KeepPagesValue(GetParam().value), GetParam().keep) << '"' << GetParam().value << '"';
}

// Off values match in any case and after outer spaces are trimmed ("False", "NO", " 0 "), but "o
// ff" and "00" are not read as off, and the empty value keeps pages.
INSTANTIATE_TEST_SUITE_P(Values, KeepPagesValueTest,
                         ::testing::Values(ValueCase{"", true}, ValueCase{"1", true}, ValueCase{"yes", true},
                                           ValueCase{"0", false}, ValueCase{" 0 ", false},
                                           ValueCase{"False", false}, ValueCase{"NO", false},
                                           ValueCase{"off", false}, ValueCase{"o ff", true},
                                           ValueCase{"00", true}));

TEST(KeepPagesSettingTest, ReadFromTheArchiveSectionOnly) {
  const TempDir dir;
  const auto path = dir.path() / "pavoke.ini";
  EXPECT_TRUE(settings::KeepPages(CIniFile(path)));  // no file: pages are kept
  // Each temporary ofstream rewrites the whole file; a KeepPages key outside [Archive] is ignored,
  // so only the third file turns keeping off.
  std::ofstream(path) << "[Account]\nKeepPages=0\n";
  EXPECT_TRUE(settings::KeepPages(CIniFile(path)));
  std::ofstream(path) << "[Account]\nEmail=a@example.com\n[Archive]\nKeepPages=0\n";
  EXPECT_FALSE(settings::KeepPages(CIniFile(path)));
}

}  // namespace
