// OwnedMessageIds: the ids a listing hands over are freed exactly once (the
// sanitizer build reports a leak or a double free).
#include "store/OwnedMessageIds.h"

#include <cstdint>
#include <iterator>
#include <list>

#include <gtest/gtest.h>

namespace {

// What a listing does with the list it is given.
void Fill(std::list<MessageId*>& ids, int count) {
  for (int i = 0; i < count; ++i) ids.push_back(new MessageId{static_cast<std::uint32_t>(i + 1)});
}

TEST(OwnedMessageIdsTest, EraseFreesOnlyThatId) {
  OwnedMessageIds owned;
  Fill(owned, 3);
  ASSERT_EQ(owned.size(), 3u);
  const MessageId* second = *std::next(owned.begin());
  owned.erase(second);
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ((*owned.begin())->Data1, 1u);
  EXPECT_EQ((*std::next(owned.begin()))->Data1, 3u);
}

TEST(OwnedMessageIdsTest, EraseOfAnIdNotInTheListLeavesIt) {
  OwnedMessageIds owned;
  Fill(owned, 1);
  const MessageId elsewhere{1};
  owned.erase(&elsewhere);  // an equal id, but not this list's
  EXPECT_EQ(owned.size(), 1u);
}

TEST(OwnedMessageIdsTest, ClearEmptiesAndTheListCanBeFilledAgain) {
  OwnedMessageIds owned;
  Fill(owned, 2);
  owned.clear();
  EXPECT_TRUE(owned.empty());
  Fill(owned, 2);
  EXPECT_EQ(owned.size(), 2u);
}

}  // namespace
