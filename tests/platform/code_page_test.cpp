/*
 * Checks how the code pages for names are chosen, and how names are converted when read from and
 * written to archives. The choice comes from environment variables and is remembered, so a test
 * that changes them calls CodePageReset before asking again. Reading first judges whether the
 * stored bytes are UTF-8 and then decodes them; writing first picks a page that can hold the name
 * and then encodes it, cut to the field's limit.
 */
#include "platform/code_page.h"
#include "tests/support/reset_layers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  // Cleared before as well as after, so neither the user's own locale nor an earlier test decides
  // the result.
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : {"QVZIP_CODEPAGE", "QVZIP_OEMCP", "LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    qvtest::ResetPlatformLayer();
  }
};

// The .UTF-8 part does not make the page UTF-8; the language decides, and the country can too:
// en_US and en_GB share 1252 but differ in the OEM page.
TEST_F(CodePageTest, LocaleTable) {
  struct Row {
    const char* locale;
    int ansi;
    int oem;
  };
  const Row rows[] = {
      /*  0 */ {"C", 1252, 437},
      /*  1 */ {"POSIX", 1252, 437},
      /*  2 */ {"C.UTF-8", 1252, 437},
      /*  3 */ {"en_US.UTF-8", 1252, 437},
      /*  4 */ {"en_GB.UTF-8", 1252, 850},
      /*  5 */ {"de_DE.UTF-8", 1252, 850},
      /*  6 */ {"pl_PL.UTF-8", 1250, 852},
      /*  7 */ {"ru_RU.UTF-8", 1251, 866},
      /*  8 */ {"el_GR.UTF-8", 1253, 737},
      /*  9 */ {"tr_TR.UTF-8", 1254, 857},
      /* 10 */ {"he_IL.UTF-8", 1255, 862},
      /* 11 */ {"ar_EG.UTF-8", 1256, 720},
      /* 12 */ {"lt_LT.UTF-8", 1257, 775},
      /* 13 */ {"vi_VN.UTF-8", 1258, 1258},
      /* 14 */ {"ja_JP.UTF-8", 932, 932},
      /* 15 */ {"zh_CN.UTF-8", 936, 936},
      /* 16 */ {"ko_KR.UTF-8", 949, 949},
      /* 17 */ {"zh_TW.UTF-8", 950, 950},
      /* 18 */ {"sr_RS.UTF-8@latin", 1250, 852},
      /* 19 */ {"xx_YY", 1252, 437},  // a language Wine gives none
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const CodePages pages = CodePagesOfLocale(rows[i].locale);
    EXPECT_EQ(pages.ansi, rows[i].ansi) << "row " << i;
    EXPECT_EQ(pages.oem, rows[i].oem) << "row " << i;
  }
}

TEST_F(CodePageTest, ChoiceFromTheEnvironment) {
  EXPECT_EQ(PlatformPackCodePage(), 1252);  // no locale set: C
  EXPECT_EQ(PlatformOemCodePage(), 437);

  setenv("LANG", "ru_RU.UTF-8", 1);
  setenv("LC_CTYPE", "pl_PL.UTF-8", 1);  // LC_CTYPE comes before LANG
  CodePageReset();
  EXPECT_EQ(PlatformPackCodePage(), 1250);
  EXPECT_EQ(PlatformOemCodePage(), 852);

  setenv("QVZIP_CODEPAGE", "1251", 1);
  setenv("QVZIP_OEMCP", "866", 1);
  // Both pages now come from their own variables, although the locale variables are still set.
  CodePageReset();
  EXPECT_EQ(PlatformPackCodePage(), 1251);
  EXPECT_EQ(PlatformOemCodePage(), 866);

  // A number iconv does not know, or no number, is passed over.
  setenv("QVZIP_CODEPAGE", "99999", 1);
  setenv("QVZIP_OEMCP", "cp850", 1);
  CodePageReset();
  // Passing over a bad value leads back to the locale, still pl_PL, and not to the 1252 and 437
  // used without one.
  EXPECT_EQ(PlatformPackCodePage(), 1250);
  EXPECT_EQ(PlatformOemCodePage(), 852);

  setenv("QVZIP_CODEPAGE", "65001", 1);
  CodePageReset();
  EXPECT_EQ(PlatformPackCodePage(), kCodePageUtf8);
}

// An unfinished character at the end still counts as UTF-8 if the name fills its field: four bytes
// with limit 4 were cut there, while with limit 5 there was room for more, so C3 is read as a 1252
// letter.
TEST_F(CodePageTest, NamesFromArchives) {
  struct Row {
    std::string stored;
    size_t limit;
    bool storedAsUtf8;
    int codePage;
    std::string name;
  };
  const Row rows[] = {
      /* 0 */ {"README.TXT", 255, true, 1252, "README.TXT"},
      /* 1 */ {"GR\xD6SSE.TXT", 255, false, 1252, "GR\xC3\x96SSE.TXT"},
      /* 2 */ {"CAF\xC9 \xDC.DOC", 255, false, 1252, "CAF\xC3\x89 \xC3\x9C.DOC"},
      /* 3 */ {"GR\xC3\x96SSE.TXT", 255, true, 1252, "GR\xC3\x96SSE.TXT"},  // UTF-8 as it is
                                                                            /* 4 */
      {"\xCF\xD0\xC8\xC2\xC5\xD2.TXT", 255, false, 1251, "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2.TXT"},
      /* 5 */
      {"Gr\x94\xE1"
       "e.txt",
       255, false, 437,
       "Gr\xC3\xB6\xC3\x9F"
       "e.txt"},
      /* 6 */
      {"A\x81"
       "B",
       255, false, 1252,
       "A\xEF\xBF\xBD"
       "B"},                                               // no character in 1252
      /* 7 */ {"AAA\xC3", 4, true, 1252, "AAA"},           // UTF-8 cut by its writer
      /* 8 */ {"AAA\xC3", 5, false, 1252, "AAA\xC3\x83"},  // not at the cut: 1252
      /* 9 */ {"\x93\xFA\x96\x7B.TXT", 255, false, 932, "\xE6\x97\xA5\xE6\x9C\xAC.TXT"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(StoredAsUtf8(row.stored, row.limit), row.storedAsUtf8) << "row " << i;
    // Takes the row's expected flag and not the result above, so a wrong judgement does not also
    // show up as a wrong conversion.
    EXPECT_EQ(NameFromArchive(row.stored, row.storedAsUtf8, row.codePage), row.name) << "row " << i;
  }
  // A key follows its path: 1252 bytes that would be UTF-8 cut short.
  EXPECT_EQ(NameFromArchive("AA\xD6", false, 1252), "AA\xC3\x96");
  // The flag decides what the same bytes mean: D6 is a letter in 1252, but in UTF-8 an unfinished
  // character, which is dropped.
  EXPECT_EQ(NameFromArchive("AA\xD6", true, 1252), "AA");
  EXPECT_EQ(NameFromArchive("A\xF6\xDF", true, 1252), "A\xC3\xB6\xC3\x9F");  // no UTF-8 after all
}

TEST_F(CodePageTest, NamesIntoArchives) {
  const std::string groesse =
                        "Gr\xC3\xB6\xC3\x9F"
                        "e.txt",
                    nihon = "\xE6\x97\xA5\xE6\x9C\xAC.TXT";
  // The pack's own page is kept if it has every character of the name; otherwise the whole name
  // goes to UTF-8.
  EXPECT_EQ(ArchiveCodePageOf(groesse, 1252), 1252);
  EXPECT_EQ(ArchiveCodePageOf(nihon, 1252), kCodePageUtf8);  // no place in 1252
  EXPECT_EQ(ArchiveCodePageOf(nihon, 932), 932);
  EXPECT_EQ(ArchiveCodePageOf("Gr\xF6\xDF"
                              "e",
                              1252),
            1252);  // not UTF-8: its bytes
  // The limit counts stored bytes, not those of the UTF-8 name: with limit 3 the first three
  // letters fit in 1252, where each takes one byte. In row 5 the second character would need bytes
  // 3 and 4, so it is left out whole.
  struct Row {
    std::string name;
    int codePage;
    size_t limit;
    std::string stored;
  };
  const Row rows[] = {
      /* 0 */ {groesse, 1252, 255,
               "Gr\xF6\xDF"
               "e.txt"},
      /* 1 */ {groesse, 1252, 3, "Gr\xF6"},
      /* 2 */ {nihon, kCodePageUtf8, 255, nihon},
      /* 3 */ {nihon, kCodePageUtf8, 4, "\xE6\x97\xA5"},  // cut on a character
      /* 4 */ {nihon, 932, 255, "\x93\xFA\x96\x7B.TXT"},
      /* 5 */ {nihon, 932, 3, "\x93\xFA"},  // a two-byte character is not split
      /* 6 */ {groesse, kCodePageUtf8, 255, groesse},
      /* 7 */
      {"Gr\xF6\xDF"
       "e.txt",
       1252, 255,
       "Gr\xF6\xDF"
       "e.txt"},
      /* 8 */ {"ABCDEF", 1252, 4, "ABCD"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(NameToArchive(rows[i].name, rows[i].codePage, rows[i].limit), rows[i].stored) << "row " << i;
  }
}

}  // namespace
}  // namespace qv
