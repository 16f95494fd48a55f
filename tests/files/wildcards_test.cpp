#include "files/wildcards.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/find.h"

namespace qv {
namespace {

std::string ApplyMask(std::string_view source, std::string_view mask, bool keepWhenEmpty) {
  std::string out;
  AppendMask(out, source, mask, keepWhenEmpty);
  return out;
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool selected;
};

TEST(MatchName, Table) {
  const MatchCase cases[] = {
      {"*.*", "README", true},
      {"*.", "README", true},
      {"*.", "A.B", false},
      {"a?c.txt", "ABC.TXT", true},
      {"ABC", "ABCD", false},
      {"*B*", "ABC", true},
      {"A*B*C*D", "AXBYCZD", false},
      {".TXT", ".TXT", true},
      {".TXT", "A.TXT", false},
      {"", "", true},
      {"", "A", false},
      // Beyond the table: the parts around the last dots, absent characters.
      {"*.TAR.GZ", "X.TAR.GZ", true},
      {"*.TAR.GZ", "X.GZ", false},
      {"*.TX?", "A.TX", false},
      {"*", "A.B.C", true},
      {"A*", "ABC.TXT", true},
      {"*.TXT", "README", false},
      {"README.*", "README", true},
      {"*.txt", "notes.TXT", true},
      {"a*mid*Z.tXt", "AxxMIDyyz.TXT", true},  // a-z folded in every part of a pattern
      {"a*mid*z", "AxxMIXyyz", false},
      {"*\xe9*", "caf\xe9.txt", true},  // bytes outside a-z compare as they are
      {"*\xc9*", "caf\xe9.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchName(c.pattern, c.name), c.selected) << c.pattern << " vs " << c.name;
  }
}

// The star rules, on names without a "." (matched whole).
TEST(MatchName, OnlyFirstAndLastStarAreWild) {
  const MatchCase cases[] = {
      {"**", "A", false},  // the second star is a literal
      {"**", "", false},
      {"**", "A*", true},
      {"***", "A", false},  // three stars: the middle one is a
                            // literal
      {"***", "X*Y", true},
      {"*A*B*", "XA*BY", true},  // middle "A*B" taken literally
      {"*A*B*", "XAYBZ", false},
      {"A*", "A", true},
      {"A*A", "A", false},  // the suffix may not overlap the
                            // prefix
      {"AB*BC", "ABC", false},
      {"AB*BC", "ABBC", true},
      {"?*", "", false},
      {"*?", "X", true},
      {"a*", "ABC", true},  // a-z folded
      {"*X*Y", "XY", true},
      {"*XY*Y", "XY", false},  // the middle must end before the suffix starts
      {"*XY*Y", "XYY", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchName(c.pattern, c.name), c.selected) << c.pattern << " vs " << c.name;
  }
}

TEST(ApplyMask, Examples) {
  EXPECT_EQ(ApplyMask("REPORT", "*", false), "REPORT");
  EXPECT_EQ(ApplyMask("REPORT", "??X*", false), "REXORT");
  EXPECT_EQ(ApplyMask("REPORT", "NEW", false), "NEW");
  EXPECT_EQ(ApplyMask("ABC", "?", false), "A");
  EXPECT_EQ(ApplyMask("AB", "???X", false), "ABX");
  EXPECT_EQ(ApplyMask("AB", "*?X*", false), "ABX");  // used up after the star
  EXPECT_EQ(ApplyMask("AB", "", true), "AB");
  EXPECT_EQ(ApplyMask("AB", "", false), "");
  EXPECT_EQ(ApplyMask(std::string(200, 'A'), "*" + std::string(100, 'B'), false).size(), 255u);
  // Plain characters between wildcards keep the positions of the source.
  EXPECT_EQ(ApplyMask("REPORT", "A?B?*", false), "AEBORT");
  EXPECT_EQ(ApplyMask("REPORT", "XY*Z", false), "XYPORTZ");
  EXPECT_EQ(ApplyMask("R", std::string(300, 'L') + "?", false), std::string(255, 'L'));
  EXPECT_EQ(ApplyMask(std::string(300, 'S'), std::string(254, 'L') + "?*", false), std::string(254, 'L') + "S");
}

// "?" is one character whatever its bytes: 2 (ö), 3 (日) and 4 (U+1F600).
TEST(QuestionMark, OneCharacterOfAnyWidth) {
  const MatchCase cases[] = {
      {"Gr?\xC3\x9F"
       "e.txt",
       "Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       true},  // Gr?ße.txt vs Größe.txt
      {"Gr??e.txt",
       "Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       true},
      {"Gr???e.txt",
       "Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       false},
      {"?.txt", "\xE6\x97\xA5.txt", true},
      {"??.txt", "\xE6\x97\xA5.txt", false},
      {"a?b.*",
       "a\xF0\x9F\x98\x80"
       "b.png",
       true},
      {"*?b",
       "\xF0\x9F\x98\x80"
       "b",
       true},
      {"*??", "\xE6\x97\xA5", false},  // one character, however many bytes
      {"?*?", "\xE6\x97\xA5\xC3\xB6", true},
      {"*.t?t", "\xC3\xB6.txt", true},
      {"G?", "G\xF6", true},  // not UTF-8: its bytes one by one
      {"G?", "G\xF6\xDF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchName(c.pattern, c.name), c.selected) << c.pattern << " vs " << c.name;
    EXPECT_EQ(PlatformMatchMask(c.pattern, c.name), c.selected) << "find: " << c.pattern << " vs " << c.name;
  }
  // Rename masks count characters in the mask and the source alike.
  EXPECT_EQ(ApplyMask("\xC3\xB6"
                      "ABC",
                      "?X*", false),
            "\xC3\xB6"
            "XBC");
  EXPECT_EQ(ApplyMask("\xE6\x97\xA5\xE6\x9C\xAC", "??", false), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(ApplyMask("AB", "\xF0\x9F\x98\x80?", false),
            "\xF0\x9F\x98\x80"
            "B");
  EXPECT_EQ(ApplyMask("ABCD", "\xC3\xB6*", false),
            "\xC3\xB6"
            "BCD");
  EXPECT_EQ(TargetName("\\IN\\GR\xC3\x96SSE.TXT", "\\OUT\\???X*.*"), "\\OUT\\GR\xC3\x96XSE.TXT");
  // The 255 cut moves back to a character's first byte.
  std::string longName = "AB";
  for (int i = 0; i < 200; ++i) longName += "\xC3\xB6";
  EXPECT_EQ(ApplyMask(longName, "*", false).size(), 254u);
  EXPECT_EQ(ApplyMask(longName, "", true).size(), 254u);
}

TEST(PathRootOf, DriveUncAndNone) {
  EXPECT_EQ(PathRootOf("C:\\DATA\\A.TXT"), "C:");
  EXPECT_EQ(PathRootOf("C:A.TXT"), "C:");
  EXPECT_EQ(PathRootOf("\\\\SRV\\SHARE\\DIR\\A.TXT"), "\\\\SRV\\SHARE");
  EXPECT_EQ(PathRootOf("\\\\SRV\\SHARE"), "\\\\SRV\\SHARE");
  EXPECT_EQ(PathRootOf("\\DATA\\A.TXT"), "");
  EXPECT_EQ(PathRootOf(""), "");
}

TEST(TargetName, Examples) {
  const struct {
    const char* source;
    const char* destination;
    const char* target;
  } cases[] = {
      {"C:\\DATA\\A.TXT", "*.BAK", "C:\\DATA\\A.BAK"},
      {"C:\\DATA\\A.TXT", "D:*.*", "D:\\DATA\\A.TXT"},
      {"DATA\\A.TXT", "C:\\OUT\\", "C:\\OUT\\A.TXT"},
      {"C:\\DATA\\A.TXT", "C:\\OUT\\B", "C:\\OUT\\B.TXT"},  // no destination extension keeps the source's
      {"C:\\DATA\\README", "*.*", "C:\\DATA\\README."},     // dot-star on no extension ends in "."
      {"REPORT.TXT", "*.*", "REPORT.TXT"},
      {"REPORT.TXT", "", "REPORT.TXT"},
      {"\\home\\ann\\a.txt", "\\out\\", "\\out\\a.txt"},
      {"REPORT.TXT", "??X*.OLD", "REXORT.OLD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetName(c.source, c.destination), c.target) << c.source << " -> " << c.destination;
  }
  EXPECT_EQ(TargetName("A.TXT", std::string(300, 'X')).size(), 255u);
}

TEST(WildcardPos, WildcardsAndRecursionMarker) {
  EXPECT_EQ(WildcardPos("C:\\DATA\\\\*.TXT"), 8u);
  EXPECT_EQ(WildcardPos("\\\\SRV\\SHARE\\A.TXT"), 0u);
  EXPECT_EQ(WildcardPos("C:\\DATA\\A?.TXT"), 10u);
  EXPECT_EQ(WildcardPos("*.TXT"), 1u);
  EXPECT_EQ(WildcardPos("A.TXT"), 0u);
  EXPECT_EQ(WildcardPos("C:\\DATA\\\\"), 8u);  // marker without a wildcard
  EXPECT_EQ(WildcardPos("C:\\*\\\\X"), 4u);    // the wildcard comes first
  EXPECT_EQ(WildcardPos(""), 0u);
}

TEST(IsWildSpec, WildMarkerOrTrailingBackslash) {
  EXPECT_TRUE(IsWildSpec("*.TXT"));
  EXPECT_TRUE(IsWildSpec("C:\\DATA\\"));
  EXPECT_TRUE(IsWildSpec("C:\\DATA\\\\A.TXT"));
  EXPECT_FALSE(IsWildSpec("C:\\DATA\\A.TXT"));
  EXPECT_FALSE(IsWildSpec("\\\\SRV\\SHARE\\A.TXT"));
  EXPECT_FALSE(IsWildSpec(""));
}

}  // namespace
}  // namespace qv
