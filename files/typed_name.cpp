/*
 * Turns the "/" of typed names into "\" in one pass from left to right, dropping a run with a "\"
 * on either side.
 */
#include "files/typed_name.h"

namespace qv {

std::string TypedName(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '/') {
      out += text[i++];
      continue;
    }
    while (i < text.size() && text[i] == '/') ++i;
    bool touchesBackslash = (!out.empty() && out.back() == '\\') || (i < text.size() && text[i] == '\\');
    if (!touchesBackslash) out += '\\';
  }
  return out;
}

}  // namespace qv
