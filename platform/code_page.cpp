/*
 * Picks the code pages for names and converts text between them and UTF-8. The choices and the
 * open iconv descriptors are kept in one global state and made on first use. An outgoing name is
 * first fitted to its byte limit in whole characters and then converted; an incoming one is
 * accepted as UTF-8 or converted with replacement characters. Pure ASCII text bypasses iconv in
 * both directions.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>

#include "platform/environment.h"
#include "platform/utf8_text.h"

namespace qv {

CodePageState codePageState;

namespace {

struct LanguagePages {
  const char* language;
  CodePages pages;
};

// Wine's choice by language; a language not listed gets 1252 and 437.
constexpr LanguagePages kLanguages[] = {
    {"af", {1252, 850}}, {"ar", {1256, 720}}, {"az", {1254, 857}},  {"be", {1251, 866}}, {"bg", {1251, 866}},
    {"bs", {1250, 852}}, {"ca", {1252, 850}}, {"cs", {1250, 852}},  {"da", {1252, 850}}, {"de", {1252, 850}},
    {"el", {1253, 737}}, {"en", {1252, 850}}, {"es", {1252, 850}},  {"et", {1257, 775}}, {"eu", {1252, 850}},
    {"fa", {1256, 720}}, {"fi", {1252, 850}}, {"fo", {1252, 850}},  {"fr", {1252, 850}}, {"ga", {1252, 850}},
    {"gl", {1252, 850}}, {"he", {1255, 862}}, {"hr", {1250, 852}},  {"hu", {1250, 852}}, {"id", {1252, 850}},
    {"is", {1252, 850}}, {"it", {1252, 850}}, {"iw", {1255, 862}},  {"ja", {932, 932}},  {"kk", {1251, 866}},
    {"ko", {949, 949}},  {"ky", {1251, 866}}, {"lt", {1257, 775}},  {"lv", {1257, 775}}, {"mk", {1251, 866}},
    {"mn", {1251, 866}}, {"ms", {1252, 850}}, {"nb", {1252, 850}},  {"nl", {1252, 850}}, {"nn", {1252, 850}},
    {"no", {1252, 850}}, {"pl", {1250, 852}}, {"pt", {1252, 850}},  {"ro", {1250, 852}}, {"ru", {1251, 866}},
    {"sk", {1250, 852}}, {"sl", {1250, 852}}, {"sq", {1250, 852}},  {"sr", {1251, 855}}, {"sv", {1252, 850}},
    {"sw", {1252, 437}}, {"th", {874, 874}},  {"tr", {1254, 857}},  {"tt", {1251, 866}}, {"uk", {1251, 866}},
    {"ur", {1256, 720}}, {"uz", {1254, 857}}, {"vi", {1258, 1258}}, {"zh", {936, 936}},
};

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// "C.UTF-8" counts as POSIX too, so it gets the default pages although it names an encoding.
bool IsPosixLocale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.substr(0, 2) == "C.";
}

std::string IconvName(int codePage) { return codePage == kCodePageUtf8 ? "UTF-8" : "CP" + std::to_string(codePage); }

// The cached descriptor from one code page to another; null when iconv has
// no such conversion.
iconv_t Converter(int from, int to) {
  const std::string key = IconvName(from) + ">" + IconvName(to);
  auto found = codePageState.converters.find(key);
  if (found == codePageState.converters.end()) {
    iconv_t cd = iconv_open(IconvName(to).c_str(), IconvName(from).c_str());
    // iconv_open reports failure as -1, not null. Null is stored instead, so that the handle never
    // closes an invalid descriptor and a missing conversion is looked up only once.
    void* kept = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : static_cast<void*>(cd);
    found = codePageState.converters.emplace(key, ConverterHandle(kept)).first;
  }
  return static_cast<iconv_t>(found->second.get());
}

// The whole of in through cd into out; a byte that cannot be converted is
// either replaced (replace set) or makes the result false.
bool Convert(iconv_t cd, std::string_view in, std::string& out, bool replace) {
  out.clear();
  // The descriptor is shared between calls and may still hold the state of a conversion that
  // stopped midway; this resets it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[256];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t result = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // A full buffer is no error: iconv has advanced src and srcLeft past what it converted, so the
    // loop goes on from there with the buffer emptied.
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (!replace) return false;
    // One byte is given up for each replacement character, and conversion resumes at the next
    // byte. A lone lead byte at the end of the input is handled here too, and srcLeft falls each
    // time, so the loop ends.
    out += kReplacement;
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

int CodePageFromVariable(const char* variable) {
  std::string value;
  if (!PlatformGetEnv(variable, value)) return 0;
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The whole value must be a number: "850" is taken, while "cp850" and "850 " give 0, which
  // stands for no choice.
  if (error != std::errc() || end != value.data() + value.size()) return 0;
  return CodePageKnown(number) ? number : 0;
}

// The variable's code page, else the locale's, else fallback.
int ChooseCodePage(const char* variable, int CodePages::*which, int fallback) {
  // An unusable variable is passed over silently, and the locale decides as if it were not set.
  if (const int chosen = CodePageFromVariable(variable)) return chosen;
  const int byLocale = CodePagesOfLocale(PlatformLocaleName()).*which;
  return CodePageKnown(byLocale) ? byLocale : fallback;
}

}  // namespace

void ConverterCloser::operator()(void* descriptor) const { iconv_close(static_cast<iconv_t>(descriptor)); }

// Assigning a fresh state destroys the old map, and with it each handle closes its descriptor.
void CodePageReset() { codePageState = CodePageState{}; }

CodePages CodePagesOfLocale(std::string_view localeName) {
  if (IsPosixLocale(localeName)) return {};
  const size_t languageEnd = localeName.find_first_of("_.@");
  const std::string_view language = localeName.substr(0, languageEnd);
  std::string_view country;
  if (languageEnd != std::string_view::npos && localeName[languageEnd] == '_') {
    // In "de_DE.UTF-8" the language ends at 2 and the dot is at 5, so 5 - 2 - 1 = 2 characters
    // give "DE". With neither dot nor "@" the count becomes huge and substr stops at the end of
    // the name.
    country = localeName.substr(languageEnd + 1, localeName.find_first_of(".@", languageEnd) - languageEnd - 1);
  }
  const bool latinScript = localeName.find("@latin") != std::string_view::npos;
  const bool traditional = country == "TW" || country == "HK" || country == "MO";
  // Languages whose pages depend on country or script are settled before the table, which knows
  // the language alone. "en_US" gets 437 here, while "en_GB" goes on to the table and gets 850.
  if (language == "zh") return traditional ? CodePages{950, 950} : CodePages{936, 936};
  if (language == "en" && (country == "US" || country.empty())) return {1252, 437};
  if (language == "sr" && latinScript) return {1250, 852};
  if (language == "uz" && !latinScript) return {1251, 866};
  for (const LanguagePages& entry : kLanguages) {
    if (language == entry.language) return entry.pages;
  }
  return {};
}

std::string PlatformLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value;
    // A variable set to nothing counts as not set, so an empty LC_ALL lets LC_CTYPE decide.
    if (PlatformGetEnv(variable, value) && !value.empty()) return value;
  }
  return "C";
}

int PlatformPackCodePage() {
  // Chosen once and kept: a later change of the environment has no effect until CodePageReset.
  if (codePageState.pack == 0) codePageState.pack = ChooseCodePage("QVZIP_CODEPAGE", &CodePages::ansi, 1252);
  return codePageState.pack;
}

int PlatformOemCodePage() {
  if (codePageState.oem == 0) codePageState.oem = ChooseCodePage("QVZIP_OEMCP", &CodePages::oem, 437);
  return codePageState.oem;
}

bool CodePageKnown(int codePage) {
  if (codePage == kCodePageUtf8) return true;
  // Both directions must exist, since names are read as well as written. The test for a positive
  // number comes first, so that 0 or a negative one never becomes an iconv name.
  return codePage > 0 && Converter(codePage, kCodePageUtf8) != nullptr && Converter(kCodePageUtf8, codePage) != nullptr;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  if (codePage == kCodePageUtf8 || IsAscii(bytes)) return std::string(bytes);
  iconv_t cd = Converter(codePage, kCodePageUtf8);
  // Without a converter the bytes are passed on as they are, so here the result need not be valid
  // UTF-8.
  if (cd == nullptr) return std::string(bytes);
  std::string out;
  Convert(cd, bytes, out, true);
  return out;
}

bool Utf8ToCodePage(std::string_view utf8, int codePage, std::string& out) {
  if (codePage == kCodePageUtf8 || IsAscii(utf8)) {
    out.assign(utf8);
    return true;
  }
  iconv_t cd = Converter(kCodePageUtf8, codePage);
  return cd != nullptr && Convert(cd, utf8, out, false);
}

bool StoredAsUtf8(std::string_view stored, size_t limit) {
  size_t whole = 0;
  // Only a name that fills the limit exactly can have been cut by it: "AB\xC3" counts as UTF-8
  // with a limit of 3, but not with 255.
  return IsValidUtf8(stored) || (stored.size() == limit && IsUtf8CutShort(stored, whole));
}

std::string NameFromArchive(std::string_view stored, bool utf8, int codePage) {
  if (IsAscii(stored)) return std::string(stored);
  if (utf8) {
    if (IsValidUtf8(stored)) return std::string(stored);
    size_t whole = 0;
    if (IsUtf8CutShort(stored, whole)) return std::string(stored.substr(0, whole));
  }
  return CodePageToUtf8(stored, codePage);
}

int ArchiveCodePageOf(std::string_view name, int codePage) {
  std::string encoded;
  // The converted text is thrown away; the call only tests whether each character has a place in
  // the code page.
  if (IsAscii(name) || !IsValidUtf8(name) || Utf8ToCodePage(name, codePage, encoded)) return codePage;
  return kCodePageUtf8;
}

// The result is a view into name, so name must outlive it.
std::string_view FitForArchive(std::string_view name, int codePage, size_t limit) {
  if (name.size() <= limit && (IsAscii(name) || codePage == kCodePageUtf8)) return name;
  std::string encoded;
  // A name that cannot be converted is measured by its own bytes, because NameToArchive then
  // writes those same bytes.
  if (codePage == kCodePageUtf8 || IsAscii(name) || !IsValidUtf8(name) || !Utf8ToCodePage(name, codePage, encoded)) {
    return name.substr(0, Utf8CutLength(name, limit));
  }
  // The limit counts bytes in the code page, not in UTF-8: "Größe" has 7 bytes in UTF-8 but 5 in
  // 1252, so a limit of 5 keeps all of it.
  if (encoded.size() <= limit) return name;
  // Each character on its own: one may take two bytes in the code page.
  size_t used = 0, pos = 0;
  while (pos < name.size()) {
    const size_t length = Utf8CharLength(name, pos);
    Utf8ToCodePage(name.substr(pos, length), codePage, encoded);
    // For "Größe" in 1252 with limit 3, "G", "r" and "ö" use up 3 bytes and "ß" would make 4. By
    // then pos is 4, as "ö" has two bytes in UTF-8, and "Grö" is returned.
    if (used + encoded.size() > limit) break;
    used += encoded.size();
    pos += length;
  }
  return name.substr(0, pos);
}

std::string NameToArchive(std::string_view name, int codePage, size_t limit) {
  const std::string_view fit = FitForArchive(name, codePage, limit);
  std::string out;
  // A failed conversion may leave part of the name in out, so assign replaces it with the fitted
  // bytes.
  if (!IsValidUtf8(fit) || !Utf8ToCodePage(fit, codePage, out)) out.assign(fit);
  return out;
}

}  // namespace qv
