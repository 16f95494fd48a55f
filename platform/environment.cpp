#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qv {

namespace {

char FoldAz(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const char* a, size_t aLength, const std::string& b) {
  if (aLength != b.size()) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (FoldAz(a[i]) != FoldAz(b[i])) return false;
  }
  return true;
}

}  // namespace

bool PlatformGetEnv(const std::string& name, std::string& value) {
  value.clear();
  // A name holding "=" or a zero byte could match part of another entry.
  if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos) return false;
  if (const char* exact = std::getenv(name.c_str())) {
    value = exact;
    return true;
  }
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (!equals) continue;
    if (SameIgnoringCase(*entry, static_cast<size_t>(equals - *entry), name)) {
      value = equals + 1;
      return true;
    }
  }
  return false;
}

}  // namespace qv
