#include "config/shared_config.h"
#include "platform/ascii_text.h"
#include "shell/line_reader.h"
#include "shell/startup.h"

namespace qv {

std::string ExpandMacroLine(const std::string& line) {
  std::string out;
  size_t i = 0;
  while (i < line.size() && out.size() < kShortStringMax) {
    const char c = line[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    std::string name;
    while (i < line.size() && line[i] != '%' && name.size() < kMacroNameLength) name += line[i++];
    if (i < line.size() && line[i] == '%') ++i;  // the closing "%"
    if (name.empty()) continue;
    // The value goes in as it is: a "%" in it starts no macro.
    const std::string value = ReadSetting(name);
    if (!value.empty() && out.size() + value.size() <= kShortStringMax) out += value;
  }
  return out;
}

void ExpandMacros() {
  Reader.lineBuffer = ExpandMacroLine(Reader.lineBuffer);
  Reader.linePos = 1;
}

}  // namespace qv
