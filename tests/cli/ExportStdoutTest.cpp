// `pavoke-cli export --output -`: the real program as a child process writes
// a single-file export to its standard output, byte for byte what it writes
// into a file; a write that fails there (/dev/full) fails the export; and a
// Maildir, a folder, refuses standard output before anything is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/cli/TestArchive.h"
#include "tests/support/NamedCase.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The tricky messages and, to be sure that an export outgrows the output's
// buffer and fails in the middle of the walk as well as on the last flush,
// a few long ones.
std::vector<TestMessage> Messages(bool large) {
  std::vector<TestMessage> messages = TrickyMessages();
  if (!large) return messages;
  for (int n = 0; n < 4; ++n) {
    messages.push_back({CArchiveReader::Box::Inbox, "6666666666666666666666666666666" + std::to_string(n), 7, "bob",
                        "long " + std::to_string(n), "2008/08/0" + std::to_string(n + 1) + " 12:00",
                        std::string(40000, static_cast<char>('a' + n)) + "\n"});
  }
  return messages;
}

std::size_t CountLines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> Export(const std::string& format, const std::string& output) {
  return {"export", "--format", format, "--output", output};
}

struct FormatCase : testcases::NamedCase {
  const char* format;
  bool large;  // more than the output's buffer holds
};

const FormatCase kFormats[] = {
    {{"Mbox"}, "mbox", false},       {{"JsonLines"}, "jsonl", false}, {{"Html"}, "html", false},
    {{"LargeMbox"}, "mbox", true},   {{"LargeJsonLines"}, "jsonl", true}, {{"LargeHtml"}, "html", true},
};

class ExportStdoutTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override { WriteArchive(dir.file("mixi_001.db").string(), Messages(GetParam().large)); }

  CliProcess::Options Child(const std::string& standardOutput = "") const {
    CliProcess::Options options{dir.path().string(), {}, false};
    options.standardOutput = standardOutput;
    return options;
  }

  TempDir dir;
};

TEST_P(ExportStdoutTest, StandardOutputGetsTheBytesOfTheFileExport) {
  const FormatCase& c = GetParam();
  const CliResult toFile = CliProcess::Run(Export(c.format, "out"), Child());
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  const std::string fileBytes = ReadFile(dir.file("out"));
  ASSERT_FALSE(fileBytes.empty());

  const CliResult toPipe = CliProcess::Run(Export(c.format, "-"), Child());
  EXPECT_EQ(toPipe.status, 0) << toPipe.err;
  EXPECT_EQ(toPipe.err, "");
  EXPECT_TRUE(toPipe.out == fileBytes) << "standard output differs from the file export";

  // Standard output that the shell pointed at a file (`> saved`).
  std::ofstream(dir.file("saved")) << "";
  const CliResult redirected = CliProcess::Run(Export(c.format, "-"), Child(dir.file("saved").string()));
  EXPECT_EQ(redirected.status, 0) << redirected.err;
  EXPECT_TRUE(ReadFile(dir.file("saved")) == fileBytes) << "the redirected file differs from the file export";
  EXPECT_FALSE(fs::exists(dir.file("-")));
}

TEST_P(ExportStdoutTest, AFullStandardOutputFailsWithOneLine) {
  const CliResult result = CliProcess::Run(Export(GetParam().format, "-"), Child("/dev/full"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "pavoke-cli: cannot write to standard output: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportStdoutTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

// A Maildir is a folder: "-" is a usage error, found before the archive is
// even looked at, and no folder named "-" (or anything else) appears.
TEST(ExportStdoutMaildirTest, MaildirRefusesStandardOutput) {
  TempDir dir;
  for (const bool withArchive : {false, true}) {
    SCOPED_TRACE(withArchive ? "with an archive" : "without an archive");
    if (withArchive) WriteArchive(dir.file("mixi_001.db").string(), TrickyMessages());
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(dir.path())) before.push_back(entry.path());

    const CliResult result = CliProcess::Run(Export("maildir", "-"), {dir.path().string(), {}, false});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(CountLines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;

    std::vector<fs::path> after;
    for (const auto& entry : fs::directory_iterator(dir.path())) after.push_back(entry.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }
}

}  // namespace
