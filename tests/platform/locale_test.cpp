/*
 * Checks how regional settings are derived from the host's locale, in two layers. The table test
 * hands date and time formats straight to PlatformRegionalFromFormats, so it needs no locale on
 * the host. The fixture tests go through PlatformRegionalSettings, which depends on LC_ALL and on
 * the shared Locale state; both are therefore put back around each of them.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace qv {
namespace {

struct FormatRow {
  LocaleFormats formats;
  const char* shortDate;
  char dateSeparator;
  char timeSeparator;
};

TEST(LocaleTest, FormatTable) {
  const FormatRow rows[] = {
      /*  0 */ {{"C", "%m/%d/%y", "%H:%M:%S"}, "dd/MM/yyyy", '/', ':'},
      /*  1 */ {{"POSIX", "%m-%d-%y", "%H.%M"}, "dd/MM/yyyy", '/', ':'},
      /*  2 */ {{"C.UTF-8", "%m.%d.%y", "%H.%M"}, "dd/MM/yyyy", '/', ':'},
      /*  3 */ {{"en_US.UTF-8", "%m/%d/%Y", "%r"}, "MM/dd/yyyy", '/', ':'},
      /*  4 */ {{"en_GB.UTF-8", "%d/%m/%y", "%T"}, "dd/MM/yyyy", '/', ':'},
      /*  5 */ {{"de_DE.UTF-8", "%d.%m.%Y", "%T"}, "dd.MM.yyyy", '.', ':'},
      /*  6 */ {{"x", "%D", "%R"}, "MM/dd/yyyy", '/', ':'},
      /*  7 */ {{"x", "%F", "%H.%M.%S"}, "MM-dd-yyyy", '-', '.'},
      /*  8 */ {{"x", "%e-%m-%Y", "%k h %M"}, "dd-MM-yyyy", '-', ' '},
      /*  9 */ {{"x", "%-d/%-m/%Y", "%-I.%M %p"}, "dd/MM/yyyy", '/', '.'},
      /* 10 */ {{"x", "%Od.%Om.%EY", "%OH:%OM"}, "dd.MM.yyyy", '.', ':'},
      /* 11 */
      {{"x", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M\xE5\x88\x86"}, "MM/dd/yyyy", '/', '/'},
      /* 12 */ {{"x", "%Y %b %d", "%l:%M"}, "dd/MM/yyyy", '/', ':'},  // the month by name does not count
      /* 13 */ {{"x", "", ""}, "dd/MM/yyyy", '/', ':'},
      /* 14 */ {{"x", "%d", "%H"}, "dd/MM/yyyy", '/', ':'},  // nothing after them
      /* 15 */ {{"x", "%m%%%d", "%H%M"}, "MM/dd/yyyy", '/', ':'},
      /* 16 */ {{"x", "%d/%m", "%r"}, "dd/MM/yyyy", '/', ':'},
      /* 17 */ {{"", "%m.%d.%y", "%H.%M"}, "dd/MM/yyyy", '/', ':'},
  };
  // Rows 0 to 2 and 17 show that the names C, POSIX, C.UTF-8 and the empty name give the defaults
  // whatever their formats say. In the other rows the order of day and month and the character
  // after the first of them count: "%F" puts the year first, yet gives MM-dd-yyyy. Row 11 has
  // multibyte text there and falls back to '/' for both separators.
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    RegionalSettings s = PlatformRegionalFromFormats(rows[i].formats);
    EXPECT_EQ(s.shortDateFormat, rows[i].shortDate);
    EXPECT_EQ(s.dateSeparator, rows[i].dateSeparator);
    EXPECT_EQ(s.timeSeparator, rows[i].timeSeparator);
  }
}

bool Installed(const char* name) {
  locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
  if (!l) return false;
  freelocale(l);
  return true;
}

class HostLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("LC_ALL");
    // Keeps an unset LC_ALL apart from one set to an empty string, so that TearDown can restore
    // either.
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    Locale = LocaleState();
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("LC_ALL", old_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    Locale = LocaleState();
  }
  bool hadOld_ = false;
  std::string old_;
};

TEST_F(HostLocaleTest, InstalledLocales) {
  struct Row {
    const char* locale;
    const char* shortDate;
    char timeSeparator;
  } rows[] = {
      {"C", "dd/MM/yyyy", ':'},
      {"POSIX", "dd/MM/yyyy", ':'},
      {"C.UTF-8", "dd/MM/yyyy", ':'},
      {"en_US.UTF-8", "MM/dd/yyyy", ':'},
      {"en_GB.UTF-8", "dd/MM/yyyy", ':'},
      {"de_DE.UTF-8", "dd.MM.yyyy", ':'},
      {"xx_NOWHERE.UTF-8", "dd/MM/yyyy", ':'},  // not installed: no regional settings
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    // Only names with an underscore are checked for being installed; xx_NOWHERE is exempt because
    // its absence is the case under test.
    if (std::string(row.locale).find('_') != std::string::npos && std::string(row.locale) != "xx_NOWHERE.UTF-8" &&
        !Installed(row.locale)) {
      ADD_FAILURE() << row.locale << " is not installed (scripts/setup-debian.sh --tests makes it)";
      continue;
    }
    setenv("LC_ALL", row.locale, 1);
    // A null locale only queries. The result is copied because a later setlocale call may
    // overwrite the returned string.
    std::string before = std::setlocale(LC_ALL, nullptr);
    RegionalSettings s = PlatformRegionalSettings();
    EXPECT_EQ(s.shortDateFormat, row.shortDate);
    EXPECT_EQ(s.timeSeparator, row.timeSeparator);
    // The program's own locale is not changed by asking.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  }
}

TEST_F(HostLocaleTest, SeamWinsOverTheHost) {
  setenv("LC_ALL", "C", 1);
  // LC_ALL=C alone would give dd/MM/yyyy and ':', so the dots below can only come from the seam.
  Locale.seam = LocaleFormats{"de_DE.UTF-8", "%d.%m.%Y", "%H.%M"};
  RegionalSettings s = PlatformRegionalSettings();
  EXPECT_EQ(s.shortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(s.dateSeparator, '.');
  EXPECT_EQ(s.timeSeparator, '.');
}

}  // namespace
}  // namespace qv
