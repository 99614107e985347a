// The message identifier codec: text form, archive image, statuses.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "ids/MessageId.h"

namespace {

// Each hex digit pair differs from its neighbours, so a swapped byte, a reversed field or a
// misplaced Data4 entry changes the result.
MessageId ExampleId() {
  MessageId id;
  id.Data1 = 0x01234567;
  id.Data2 = 0x89AB;
  id.Data3 = 0xCDEF;
  const std::uint8_t data4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (int i = 0; i < 8; ++i) id.Data4[i] = data4[i];
  return id;
}

TEST(MessageIdTest, ImageIsLittleEndianFieldsThenData4) {
  // Data1, Data2 and Data3 appear byte-reversed (Data1 0x01234567 starts the image as 0x67, 0x45,
  // 0x23, 0x01), while Data4 follows in its own order.
  const MessageIdImage expected = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                   0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(ToImage(ExampleId()), expected);
  EXPECT_EQ(FromImage(expected.data()), ExampleId());
}

TEST(MessageIdTest, TextsThatGiveTheExampleIdentifier) {
  // The parser collects the first 32 hex digits in either case and skips every other character:
  // dashes, braces, spaces, leading words and letters past f.
  const char* texts[] = {
      "0123456789abcdef0123456789abcdef",
      "0123456789ABCDEF0123456789ABCDEF",
      "01234567-89ab-cdef-0123-456789abcdef",
      "{01234567-89ab-cdef-0123-456789abcdef}",
      "01234567 89ab cdef 0123 456789abcdef",
      "0123456789abcdef0123456789abcdef01234567",  // digits past 32 are ignored
      "msg: 0123456789ABCDEF0123456789ABCDEF&box=inbox",  // text after 32 digits is ignored
      "g0123456789abcdefzzz0123456789abcdef",     // letters outside a-f never count
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    MessageId id;
    EXPECT_EQ(MessageIdFromString(text, id), RPC_S_OK);
    EXPECT_EQ(id, ExampleId());
  }
}

TEST(MessageIdTest, TooFewDigitsOrAllZerosGiveTheNullIdentifier) {
  const char* texts[] = {"", "0123456789abcdef0123456789abcde", "00000000000000000000000000000000",
                         "0000-0000-xyz", "not an identifier at all"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The out value starts non-null, so the check proves that a failed parse overwrites it with
    // GUID_NULL rather than leaving it unchanged.
    MessageId id = ExampleId();
    EXPECT_EQ(MessageIdFromString(text, id), E_FAIL);
    EXPECT_EQ(id, GUID_NULL);
  }
}

TEST(MessageIdTest, ToStringGivesLowerCaseDigitsAndReplacesTheText) {
  // The old contents show that the output is replaced, not appended to.
  std::string text = "old contents";
  EXPECT_EQ(MessageIdToString(ExampleId(), text), RPC_S_OK);
  EXPECT_EQ(text, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(MessageIdToString(GUID_NULL, text), RPC_S_OK);
  EXPECT_EQ(text, std::string(32, '0'));
}

TEST(MessageIdTest, RandomIdentifiersRoundTripThroughTextAndImage) {
  // A fixed seed makes every run draw the same 500 images, so a failure repeats.
  std::mt19937 random(20240601);
  for (int i = 0; i < 500; ++i) {
    MessageIdImage image;
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    // Setting the low bit of the first byte keeps the image non-zero, so the parse cannot return
    // E_FAIL.
    image[0] |= 1;  // never the null identifier
    const MessageId id = FromImage(image.data());
    EXPECT_EQ(ToImage(id), image);
    std::string text;
    MessageIdToString(id, text);
    std::string upper = text;
    // Parsing the upper-case form checks case-insensitive parsing, and the re-print checks that
    // output returns to lower case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    MessageId back;
    ASSERT_EQ(MessageIdFromString(upper, back), RPC_S_OK);
    EXPECT_EQ(back, id) << text;
    std::string again;
    MessageIdToString(back, again);
    EXPECT_EQ(again, text);
  }
}

}  // namespace
