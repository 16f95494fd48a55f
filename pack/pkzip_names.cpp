#include "pack/pkzip_names.h"

#include <zlib.h>

#include "pack/pkzip_central.h"
#include "platform/code_page.h"
#include "platform/utf8_text.h"

namespace qv {

namespace {

constexpr size_t kUnicodePathHeader = 5;  // version byte and CRC-32

// Trailing blanks and control bytes do not belong to a name.
std::string CutAfterLastVisible(std::string name) {
  size_t end = name.size();
  while (end > 0 && static_cast<uint8_t>(name[end - 1]) <= 32) --end;
  name.resize(end);
  return name;
}

// The UTF-8 name of a 0x7075 field that belongs to this name field.
bool UnicodePath(std::string_view field, const std::string& extra, std::string& name) {
  std::string data;
  if (!FindExtraBlock(extra, kUnicodePathExtraId, data) || data.size() <= kUnicodePathHeader || data[0] != 1) {
    return false;
  }
  const uint32_t fieldCrc =
      static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(field.data()), static_cast<uInt>(field.size())));
  // A field whose CRC is another name's was left behind by a renaming tool.
  if (PkzipLe(data, 1, 4) != fieldCrc) return false;
  name = data.substr(kUnicodePathHeader);
  return IsValidUtf8(name);
}

}  // namespace

std::string PkzipMemberName(std::string_view field, uint16_t flags, const std::string& extra) {
  if (flags & kFlagUtf8Names) return CutAfterLastVisible(std::string(field));
  std::string name;
  if (UnicodePath(field, extra, name)) return CutAfterLastVisible(std::move(name));
  return CutAfterLastVisible(CodePageToUtf8(field, PlatformOemCodePage()));
}

}  // namespace qv
