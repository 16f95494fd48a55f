#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>

namespace qv {

LocaleState Locale;

namespace {

enum class Token { None, Day, Month, Hour, TimeColon };

// The conversion at fmt[pos] == '%' (flags, an E/O modifier, a letter);
// `end` is set past it.
char Conversion(const std::string& fmt, size_t pos, size_t& end) {
  size_t i = pos + 1;
  while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '_' || fmt[i] == '0' || fmt[i] == '^' || fmt[i] == '#')) ++i;
  if (i < fmt.size() && (fmt[i] == 'E' || fmt[i] == 'O')) ++i;
  end = i < fmt.size() ? i + 1 : i;
  return i < fmt.size() ? fmt[i] : '\0';
}

// %D and %F are shorthands: spell them out so their parts are seen.
std::string ExpandShorthands(const std::string& fmt) {
  std::string out;
  for (size_t i = 0; i < fmt.size();) {
    size_t end = i + 1;
    char c = fmt[i] == '%' ? Conversion(fmt, i, end) : '\0';
    if (c == 'D') {
      out += "%m/%d/%y";
    } else if (c == 'F') {
      out += "%Y-%m-%d";
    } else {
      out.append(fmt, i, end - i);
    }
    i = end;
  }
  return out;
}

Token Classify(char c) {
  switch (c) {
    case 'd':
    case 'e': return Token::Day;
    case 'm': return Token::Month;
    case 'H':
    case 'I':
    case 'k':
    case 'l': return Token::Hour;
    case 'T':
    case 'R':
    case 'r': return Token::TimeColon;
    default: return Token::None;
  }
}

// The byte after a conversion, when it is usable as a separator.
char SeparatorAt(const std::string& fmt, size_t pos, char fallback) {
  if (pos >= fmt.size()) return fallback;
  unsigned char c = static_cast<unsigned char>(fmt[pos]);
  if (c >= 0x80) return '/';  // not one ASCII byte
  if (c < 0x20 || c == '%' || c == 0x7F) return fallback;
  return static_cast<char>(c);
}

bool HasNoRegionalSettings(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.compare(0, 2, "C.") == 0;
}

}  // namespace

RegionalSettings PlatformRegionalFromFormats(const LocaleFormats& formats) {
  RegionalSettings settings;
  if (HasNoRegionalSettings(formats.name)) return settings;

  std::string date = ExpandShorthands(formats.dateFormat);
  bool monthFirst = false;
  for (size_t i = 0; i < date.size(); ++i) {
    if (date[i] != '%') continue;
    size_t end = i + 1;
    Token token = Classify(Conversion(date, i, end));
    if (token == Token::Day || token == Token::Month) {
      monthFirst = token == Token::Month;
      settings.dateSeparator = SeparatorAt(date, end, '/');
      break;
    }
    i = end - 1;
  }

  for (size_t i = 0; i < formats.timeFormat.size(); ++i) {
    if (formats.timeFormat[i] != '%') continue;
    size_t end = i + 1;
    Token token = Classify(Conversion(formats.timeFormat, i, end));
    if (token == Token::TimeColon) break;
    if (token == Token::Hour) {
      settings.timeSeparator = SeparatorAt(formats.timeFormat, end, ':');
      break;
    }
    i = end - 1;
  }

  std::string sep(1, settings.dateSeparator);
  settings.shortDateFormat = monthFirst ? "MM" + sep + "dd" + sep + "yyyy" : "dd" + sep + "MM" + sep + "yyyy";
  return settings;
}

RegionalSettings PlatformRegionalSettings() {
  if (Locale.seam) return PlatformRegionalFromFormats(*Locale.seam);

  // The host locale is taken for this question only: the rest of the
  // program keeps the locale it runs with.
  const char* current = std::setlocale(LC_ALL, nullptr);
  std::string saved = current ? current : "C";
  LocaleFormats formats;
  const char* name = nullptr;  // stays null for a locale that is not installed
  if (std::setlocale(LC_ALL, "")) {
    name = std::setlocale(LC_TIME, nullptr);
    formats.dateFormat = nl_langinfo(D_FMT);
    formats.timeFormat = nl_langinfo(T_FMT);
  }
  formats.name = name ? name : "C";
  std::setlocale(LC_ALL, saved.c_str());
  return PlatformRegionalFromFormats(formats);
}

}  // namespace qv
