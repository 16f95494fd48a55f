// Text primitives: only a-z and A-Z change case, whatever the locale.
#include "platform/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The signs tried here lie right beside the letter ranges: @ and [ around A-Z, ` and { around a-z.
// A range one too wide would change them.
TEST(AsciiTextTest, CaseFoldsOnlyAsciiLetters) {
  struct Case {
    std::string text, upper, lower;
  };
  const Case cases[] = {
      {"c:\\data\\a.txt", "C:\\DATA\\A.TXT", "c:\\data\\a.txt"},
      {"Mixed 123 `{@[", "MIXED 123 `{@[", "mixed 123 `{@["},
      {"i\xE4\xFF", "I\xE4\xFF", "i\xE4\xFF"},  // bytes above 127 stay
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperAscii(c.text), c.upper) << c.text;
    EXPECT_EQ(LowerAscii(c.text), c.lower) << c.text;
  }
}

TEST(AsciiTextTest, LettersAreAToZOnly) {
  for (char c : std::string("azAZ")) EXPECT_TRUE(IsAsciiLetter(c)) << c;
  for (char c : std::string("@[`{09 \xE4\xC4")) EXPECT_FALSE(IsAsciiLetter(c)) << c;
}

// The unequal pairs differ only in bit 20 hex, just as a letter's two cases do, so a comparison
// that merely ignored that bit would take them for the same.
TEST(AsciiTextTest, SameIgnoringCase) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"Path", "PATH", true}, {"", "", true},    {"a", "ab", false},
      {"[", "{", false},      {"@", "`", false}, {"\xE4", "\xC4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameIgnoringCase(c.a, c.b), c.same) << c.a << " ~ " << c.b;
}

// The second argument is the set of characters to strip: a tab stays when only the blank is named.
TEST(AsciiTextTest, Trim) {
  struct Case {
    std::string text, blanks, trimmed;
  };
  const Case cases[] = {
      {" \tA B\t ", " \t", "A B"}, {"\t A \t", " ", "\t A \t"}, {"   ", " ", ""}, {"", " \t", ""}, {"A", " ", "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.text, c.blanks), c.trimmed) << "[" << c.text << "]";
}

TEST(AsciiTextTest, SeparatorsTurnEachWayAndNothingElse) {
  EXPECT_EQ(Backslashed("/a/b\\c/"), "\\a\\b\\c\\");
  EXPECT_EQ(Slashed("C:\\a\\b/c"), "C:/a/b/c");
  EXPECT_EQ(Backslashed("\xC3\xA4"), "\xC3\xA4");
  EXPECT_EQ(Slashed(""), "");
}

// The limit counts bytes. With 255, 254 letters and a two-byte character make 256, so the
// character goes whole; 253 letters and the same character just fit.
TEST(AsciiTextTest, CutTextNeverCutsInsideACharacter) {
  EXPECT_EQ(CutText(std::string(300, 'a')), std::string(kShortStringMax, 'a'));
  EXPECT_EQ(CutText(std::string(254, 'a') + "\xC3\xA4"), std::string(254, 'a')) << "the whole character goes";
  EXPECT_EQ(CutText(std::string(253, 'a') + "\xC3\xA4"), std::string(253, 'a') + "\xC3\xA4");
  EXPECT_EQ(CutText("ab\xC3\xA4", 3), "ab");
}

}  // namespace
}  // namespace qv
