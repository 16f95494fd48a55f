// Regional settings from the host locale: the short date format in Windows
// form and the date and time separators.
//
// The date order and separators come from the locale's date and time
// formats (nl_langinfo D_FMT, T_FMT): %d %e %-d %Od are the day, %m %-m %Om
// the month, %D (and %F) expand to their parts; the date separator is the
// character after the first of them, the time separator the one after
// %H %I %k %l, and %T %R %r give ":". A separator that is not one ASCII
// byte is "/". Locales named C, POSIX or C.* have none: day first, "/", ":".
//   de_DE.UTF-8 ("%d.%m.%Y", "%T")  => dd.MM.yyyy, ".", ":"
//   en_US.UTF-8 ("%m/%d/%Y", "%r")  => MM/dd/yyyy, "/", ":"
#pragma once

#include <optional>
#include <string>

namespace qv {

struct RegionalSettings {
  std::string shortDateFormat = "dd/MM/yyyy";  // "dd/MM/yyyy" or "MM/dd/yyyy" with the separator
  char dateSeparator = '/';
  char timeSeparator = ':';
};

// What the locale seam hands in instead of the host locale.
struct LocaleFormats {
  std::string name;        // the locale's name, e.g. "de_DE.UTF-8" or "C"
  std::string dateFormat;  // as nl_langinfo(D_FMT)
  std::string timeFormat;  // as nl_langinfo(T_FMT)
};

struct LocaleState {
  std::optional<LocaleFormats> seam;  // tests: used instead of the host locale
};

extern LocaleState Locale;

// The settings of the host locale (setlocale(LC_ALL, "") as the environment
// says), or of the seam when set. The program's own locale is left as it was.
RegionalSettings PlatformRegionalSettings();

// The rules above applied to given formats.
RegionalSettings PlatformRegionalFromFormats(const LocaleFormats& formats);

}  // namespace qv
