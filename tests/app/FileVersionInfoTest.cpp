// The version block in the program file, read through the version stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileVersionInfo.h"
#include "platform/VersionBlock.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Widens each byte to one UTF-16 unit, which is right only for ASCII paths.
std::u16string U16(const std::string& path) { return std::u16string(path.begin(), path.end()); }

// Asks for the size first; a size of 0 leaves the vector empty, which the tests take as no block.
std::vector<unsigned char> ReadBlock(const std::string& path) {
  const std::uint32_t size = platform::GetFileVersionInfoSizeW(U16(path));
  std::vector<unsigned char> block(size);
  if (size != 0) {
    EXPECT_TRUE(platform::GetFileVersionInfoW(U16(path), 0, size, block.data()));
  }
  return block;
}

// length counts 16-bit units with the terminator, so a value of "Pavoke" gives 7 and 14 bytes are
// copied; the text is cut at its first NUL, and "<missing>" tells an absent name from an empty
// value.
std::u16string QueryText(const std::vector<unsigned char>& block, std::u16string_view name) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  if (!platform::VerQueryValueW(block.data(), name, &value, &length)) return u"<missing>";
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), value, length * 2);
  EXPECT_EQ(text.back(), u'\0');
  return text.substr(0, text.find(u'\0'));
}

TEST(FileVersionInfo, BuiltProgramCarriesTheProjectVersion) {
  const auto block = ReadBlock(PAVOKE_PROGRAM_FILE);
  ASSERT_FALSE(block.empty());

  const void* translation = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(platform::VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &length));
  // The translation value is two 16-bit words, 4 bytes in all; the string table queried below is
  // named by them in hex.
  ASSERT_EQ(length, 4u);
  std::uint16_t pair[2];
  std::memcpy(pair, translation, sizeof pair);
  EXPECT_EQ(pair[0], 0x0411);
  EXPECT_EQ(pair[1], 0x03A4);

  // Prefixing u"" turns the macro's narrow literal into a UTF-16 one by literal concatenation.
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\041103A4\\FileVersion"), u"" PAVOKE_FILE_VERSION);
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\041103A4\\ProductVersion"), u"1.0.0.0");
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\041103A4\\ProductName"), u"Pavoke");
}

TEST(FileVersionInfo, NamesAreComparedWithoutRegardToCase) {
  const auto block = ReadBlock(PAVOKE_PROGRAM_FILE);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(QueryText(block, u"\\stringfileinfo\\041103a4\\fileversion"), u"" PAVOKE_FILE_VERSION);
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\041103a4\\FileVersion"), u"" PAVOKE_FILE_VERSION);
  // Another translation, a longer or a shorter name find nothing.
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\040904b0\\FileVersion"), u"<missing>");
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\041103a4\\FileVersionX"), u"<missing>");
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\041103a4"), u"<missing>");
}

TEST(FileVersionInfo, FilesWithoutAValidBlockHaveSizeZero) {
  TempDir dir;
  WriteFile(dir.file("text"), "not a program\n");
  const std::string program = PAVOKE_PROGRAM_FILE;
  // The program cut short: its section table is gone.
  const std::string whole = ReadFile(program);
  WriteFile(dir.file("truncated"), whole.substr(0, whole.size() / 2));
  // The program with its block's header damaged.
  std::string damaged = whole;
  // Every occurrence of the header bytes gets its first byte changed, and found proves at least
  // one was hit, so the file really is damaged.
  const std::string magic("PVKVERS\x01", 8);
  std::size_t found = 0;
  for (std::size_t at = damaged.find(magic); at != std::string::npos; at = damaged.find(magic, at + 1), ++found)
    damaged[at] = 'X';
  ASSERT_GT(found, 0u);
  WriteFile(dir.file("damaged"), damaged);

  for (const std::string& path : {dir.file("text").string(), dir.file("truncated").string(),
                                  dir.file("damaged").string(), dir.file("missing").string(), std::string("/bin/sh")}) {
    EXPECT_EQ(platform::GetFileVersionInfoSizeW(U16(path)), 0u) << path;
    unsigned char buffer[64] = {};
    EXPECT_FALSE(platform::GetFileVersionInfoW(U16(path), 0, sizeof buffer, buffer)) << path;
  }
}

TEST(FileVersionInfo, ABufferSmallerThanTheBlockIsRefused) {
  const std::string program = PAVOKE_PROGRAM_FILE;
  const std::uint32_t size = platform::GetFileVersionInfoSizeW(U16(program));
  ASSERT_GT(size, 16u);
  std::vector<unsigned char> block(size);
  // One byte short of the reported size already fails.
  EXPECT_FALSE(platform::GetFileVersionInfoW(U16(program), 0, size - 1, block.data()));
}

TEST(FileVersionInfo, EncodedBlockRoundTrips) {
  static constexpr char16_t words[] = {0x1234, 0xABCD};
  constexpr std::array values{
      platform::VersionValue{u"\\A", platform::VersionValueKind::Text, u"日本語"},
      platform::VersionValue{u"\\B\\c", platform::VersionValueKind::Binary, {words, 2}},
      platform::VersionValue{u"\\Empty", platform::VersionValueKind::Text, u""},
  };
  constexpr std::size_t size = platform::VersionBlockSize(values);
  // The size is computed first because the encoder takes it as a template argument, and both run
  // at compile time.
  constexpr auto encoded = platform::EncodeVersionBlock<size>(values);
  const std::vector<unsigned char> block(encoded.begin(), encoded.end());

  // Lookups ignore case here as well: "\a" finds the value stored as "\A".
  EXPECT_EQ(QueryText(block, u"\\a"), u"日本語");
  EXPECT_EQ(QueryText(block, u"\\EMPTY"), u"");
  const void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(platform::VerQueryValueW(block.data(), u"\\b\\C", &value, &length));
  ASSERT_EQ(length, 4u);
  // Each binary word is stored low byte first: 0x1234 becomes 34 12.
  EXPECT_EQ(std::memcmp(value, "\x34\x12\xCD\xAB", 4), 0);

  // A record that claims to reach past the block's end is not followed.
  std::vector<unsigned char> lying = block;
  lying[16 + 4] = 0xFF;  // the first record's value size
  lying[16 + 5] = 0xFF;
  EXPECT_FALSE(platform::VerQueryValueW(lying.data(), u"\\a", &value, &length));
  // The broken first record also hides the later \Empty record, so the walk stops there rather
  // than skipping past it.
  EXPECT_FALSE(platform::VerQueryValueW(lying.data(), u"\\Empty", &value, &length));
}

}  // namespace
