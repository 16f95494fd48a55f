#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/ascii_text.h"

extern char** environ;

namespace qv {

namespace {}  // namespace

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
    if (SameIgnoringCase(std::string_view(*entry, static_cast<size_t>(equals - *entry)), name)) {
      value = equals + 1;
      return true;
    }
  }
  return false;
}

}  // namespace qv
