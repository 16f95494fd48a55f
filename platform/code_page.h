// Code pages: names enter and leave archives in Windows code pages, and are
// UTF-8 everywhere else. The pack code page is the ANSI one of Windows
// (QVZIP_CODEPAGE, else the locale's as Wine picks it, 1252 for C and
// POSIX); PKZIP names without the UTF-8 flag are in the OEM (DOS) code page
// (QVZIP_OEMCP, else the locale's, 437 for C and POSIX). Conversions go
// through the C library's iconv.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

inline constexpr int kCodePageUtf8 = 65001;  // UTF-8 throughout: nothing is converted

struct CodePages {
  int ansi = 1252;
  int oem = 437;
};

// An open iconv descriptor, closed with its owner.
struct ConverterCloser {
  void operator()(void* descriptor) const;
};
using ConverterHandle = std::unique_ptr<void, ConverterCloser>;

struct CodePageState {
  int pack = 0;                                       // the chosen pack code page; 0 until first asked
  int oem = 0;                                        // the chosen OEM code page; 0 until first asked
  std::map<std::string, ConverterHandle> converters;  // by "FROM>TO"; null: iconv has no such conversion
};

extern CodePageState codePageState;

// Forgets the choices and closes the converters (tests change the
// environment between runs; the converters also close at exit).
void CodePageReset();

// The code pages Windows gives a locale, as Wine picks them from its name.
//   "de_DE.UTF-8" => 1252, 850;  "ru_RU.UTF-8" => 1251, 866;  "C" => 1252, 437
CodePages CodePagesOfLocale(std::string_view localeName);

// The host locale's name as the environment gives it: LC_ALL, LC_CTYPE,
// LANG; "C" when none is set.
std::string PlatformLocaleName();

int PlatformPackCodePage();
int PlatformOemCodePage();

// True when iconv converts between codePage and UTF-8 (65001 always).
bool CodePageKnown(int codePage);

// bytes in codePage as UTF-8; a byte that has no character there becomes
// U+FFFD. ASCII and 65001 pass unchanged.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

// utf8 in codePage into out; false (out undefined) when a character has no
// place there.
bool Utf8ToCodePage(std::string_view utf8, int codePage, std::string& out);

// How a name was written: in UTF-8 when its bytes are valid UTF-8, or when
// they are cut at limit inside their last character (as an earlier writer
// cut them); else in the archive's code page.
bool StoredAsUtf8(std::string_view stored, size_t limit);

// A name read from an archive, in UTF-8. utf8: its writer used UTF-8 (for
// a key, as for the path it came from); a last character cut short is
// dropped. Otherwise, or when the bytes are no UTF-8 after all, in codePage.
//   ("GR\xD6SSE.TXT", false, 1252) => "GRÖSSE.TXT";  ("AB\xC3", true, 1252) => "AB"
std::string NameFromArchive(std::string_view stored, bool utf8, int codePage);

// The code page a name is written in: codePage when every character has a
// place there, else UTF-8 (65001). A name that is not valid UTF-8 is written
// as its bytes: codePage.
int ArchiveCodePageOf(std::string_view name, int codePage);

// The longest start of name, in whole characters, whose form in codePage
// (65001: UTF-8) takes at most limit bytes.
//   ("Größe", 1252, 3) => "Grö";  ("日本", 65001, 4) => "日"
std::string_view FitForArchive(std::string_view name, int codePage, size_t limit);

// The name in codePage (65001: UTF-8), at most limit bytes, never cut
// inside a character. A name that is not valid UTF-8 keeps its bytes.
//   ("Größe.txt", 1252, 255) => "Gr\xF6\xDF" "e.txt"
std::string NameToArchive(std::string_view name, int codePage, size_t limit);

}  // namespace qv
