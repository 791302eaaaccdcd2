/*
 * Checks how AdvFrame::StatusValueText finds a status entry by its tag index and formats the value
 * from the field its type selects. Types 0 to 3 print integerValue in decimal, 4 prints realValue
 * with six decimals, and 5 returns the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "AdvFrame.h"

namespace {

AdvStatusEntry Entry(uint8_t tagIndex, uint8_t type, int64_t integer = 0, float real = 0.0f, std::string text = {}) {
  AdvStatusEntry entry;
  entry.tagIndex = tagIndex;
  entry.type = type;
  entry.integerValue = integer;
  entry.realValue = real;
  entry.text = std::move(text);
  return entry;
}

struct TextCase {
  AdvStatusEntry entry;
  const char* expected;
};

TEST(AdvFrameStatusText, FormatsEachTypeOfValue) {
  const TextCase cases[] = {
      {Entry(0, 0, 127), "127"},
      {Entry(0, 0, -128), "-128"},
      {Entry(0, 1, -1), "-1"},
      {Entry(0, 2, -42), "-42"},
      {Entry(0, 2, 0), "0"},
      {Entry(0, 3, int64_t{1} << 40), "1099511627776"},
      {Entry(0, 3, std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Entry(0, 3, std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {Entry(0, 4, 0, 0.5f), "0.500000"},
      {Entry(0, 4, 0, -1.25f), "-1.250000"},
      {Entry(0, 4, 0, 1e-7f), "0.000000"},
      {Entry(0, 4, 0, std::numeric_limits<float>::max()), "340282346638528859811704183484516925440.000000"},
      {Entry(0, 5, 0, 0.0f, ""), ""},
      {Entry(0, 5, 0, 0.0f, "Camera ready"), "Camera ready"},
      // Only the field of the entry's own type counts.
      {Entry(0, 5, 99, 9.0f, "text"), "text"},
      {Entry(0, 2, 7, 9.0f, "text"), "7"},
      {Entry(0, 6, 5), "???"},
      {Entry(0, 7, 0, 0.0f, "x"), "???"},
      {Entry(0, 255), "???"},
  };
  for (const TextCase& c : cases) {
    AdvFrame frame;
    frame.statusEntries.push_back(c.entry);
    EXPECT_EQ(frame.StatusValueText(0), c.expected)
        << "type " << int{c.entry.type} << " integer " << c.entry.integerValue;
  }
}

TEST(AdvFrameStatusText, LooksEntriesUpByTagIndex) {
  AdvFrame frame(3);
  frame.statusEntries = {Entry(2, 2, 22), Entry(0, 5, 0, 0.0f, "zero"), Entry(200, 1, -200)};
  EXPECT_EQ(frame.StatusValueText(0), "zero");
  EXPECT_EQ(frame.StatusValueText(2), "22");
  EXPECT_EQ(frame.StatusValueText(200), "-200");
  // Lookup goes by each entry's tagIndex, not its position: tag 200 is the third entry. Indexes
  // with no entry, including -1 and 256 outside the byte range, give "?5?".
  for (int missing : {1, 3, 199, 255, 256, -1}) EXPECT_EQ(frame.StatusValueText(missing), "?5?") << missing;
  EXPECT_EQ(AdvFrame().StatusValueText(0), "?5?");
}

}  // namespace
