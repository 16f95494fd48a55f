#include "platform/utf8_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Utf8TextTest, Validity) {
  struct Row {
    const char* text;
    bool valid;
  };
  const Row rows[] = {
      /* 0 */ {"", true},
      /* 1 */
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       true},                                      // Größe
      /* 2 */ {"\xE6\x97\xA5\xE6\x9C\xAC", true},  // 日本
      /* 3 */ {"\xF0\x9F\x98\x80", true},          // U+1F600
                                                   /* 4 */
      {"Gr\xF6\xDF"
       "e",
       false},                              // the same in 1252
      /* 5 */ {"\xC0\xAF", false},          // overlong "/"
      /* 6 */ {"\xE0\x80\xAF", false},      // overlong
      /* 7 */ {"\xED\xA0\x80", false},      // a surrogate
      /* 8 */ {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      /* 9 */ {"\xE6\x97", false},          // cut short
      /* 10 */ {"\x80", false},             // a lone continuation byte
  };
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(IsValidUtf8(rows[i].text), rows[i].valid) << "row " << i;
}

TEST(Utf8TextTest, CutMovesBackToTheFirstByte) {
  struct Row {
    const char* text;
    size_t limit;
    size_t cut;
  };
  const Row rows[] = {
      /* 0 */ {"AA\xC3\xB6", 3, 2},         // inside a 2-byte character
      /* 1 */ {"AA\xC3\xB6", 4, 4},         // after it
      /* 2 */ {"A\xE6\x97\xA5", 2, 1},      // inside a 3-byte one, after its first byte
      /* 3 */ {"A\xE6\x97\xA5", 3, 1},      // after its second byte
      /* 4 */ {"A\xF0\x9F\x98\x80", 4, 1},  // inside a 4-byte one
                                            /* 5 */
      {"A\xF0\x9F\x98\x80"
       "B",
       5, 5},
      /* 6 */ {"AA\xF6\xDF", 3, 3},  // not UTF-8: cut as bytes
      /* 7 */ {"ABC", 2, 2},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Utf8CutLength(rows[i].text, rows[i].limit), rows[i].cut) << "row " << i;
    std::string text = rows[i].text;
    CutAtCharacter(text, rows[i].limit);
    EXPECT_EQ(text.size(), rows[i].cut) << "row " << i;
  }
}

TEST(Utf8TextTest, CharactersAndShortCuts) {
  EXPECT_EQ(Utf8CharCount("G\xC3\xB6\xE6\x97\xA5\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(Utf8CharCount("G\xF6\xDF"), 3u);  // invalid bytes count one each
  EXPECT_EQ(Utf8CharLength("\xC3\xB6", 0), 2u);
  EXPECT_EQ(Utf8CharLength("\xC3", 0), 1u);

  size_t whole = 0;
  EXPECT_TRUE(IsUtf8CutShort("AA\xC3", whole));
  EXPECT_EQ(whole, 2u);
  EXPECT_TRUE(IsUtf8CutShort("A\xF0\x9F\x98", whole));
  EXPECT_EQ(whole, 1u);
  EXPECT_FALSE(IsUtf8CutShort("AA\xC3\xB6", whole));  // whole
  EXPECT_FALSE(IsUtf8CutShort("A\xF6\xC3", whole));   // invalid before the cut
  EXPECT_FALSE(IsUtf8CutShort("AB", whole));
}

}  // namespace
}  // namespace qv
