#include "files/wildcards.h"

#include <cstdint>

#include "config/path_utils.h"
#include "platform/ascii_text.h"
#include "platform/utf8_text.h"

namespace qv {

namespace {

// UpperAscii for a byte or a character.
template <typename Unit>
Unit Folded(Unit c) {
  return static_cast<uint32_t>(c) < 0x80 ? static_cast<Unit>(UpperAscii(static_cast<char>(c))) : c;
}

// a-z meet A-Z, as if both sides had been upper-cased.
template <typename View>
bool SegmentMatchesAt(View segment, View text, size_t at) {
  for (size_t i = 0; i < segment.size(); ++i) {
    const auto s = segment[i], t = text[at + i];
    if (s != '?' && s != t && Folded(s) != Folded(t)) return false;
  }
  return true;
}

// Leftmost 0-based position p in [first, last] where segment matches text,
// "?" matching any character; npos when there is none.
template <typename View>
size_t FindSegment(View segment, View text, size_t first, size_t last) {
  if (last < first || last + segment.size() > text.size()) return View::npos;
  for (size_t p = first; p <= last; ++p) {
    if (SegmentMatchesAt(segment, text, p)) return p;
  }
  return View::npos;
}

// Over bytes, or over characters (one unit each) when "?" must stand for a
// character of more than one byte.
template <typename View>
bool MatchUnits(View pattern, View text) {
  const size_t firstStar = pattern.find('*');
  if (firstStar == View::npos) {
    return pattern.size() == text.size() && SegmentMatchesAt(pattern, text, 0);
  }
  const View prefix = pattern.substr(0, firstStar);
  // Only a star at least two beyond the first one closes a middle part;
  // every other star after the first is a literal.
  size_t lastStar = pattern.rfind('*');
  if (lastStar < firstStar + 2) lastStar = View::npos;
  View middle;
  View suffix;
  if (lastStar == View::npos) {
    suffix = pattern.substr(firstStar + 1);
  } else {
    middle = pattern.substr(firstStar + 1, lastStar - firstStar - 1);
    suffix = pattern.substr(lastStar + 1);
  }

  if (text.size() < prefix.size() || !SegmentMatchesAt(prefix, text, 0)) return false;

  size_t suffixStart = text.size();
  if (!suffix.empty()) {
    if (text.size() < suffix.size()) return false;
    suffixStart = text.size() - suffix.size();
    if (suffixStart < prefix.size()) return false;
    if (!SegmentMatchesAt(suffix, text, suffixStart)) return false;
  }

  if (!middle.empty()) {
    if (suffixStart < middle.size()) return false;
    return FindSegment(middle, text, prefix.size(), suffixStart - middle.size()) != View::npos;
  }
  return true;
}

// One unit per character; a byte outside a valid sequence is a unit of its
// own, above every code point.
std::u32string Characters(std::string_view text) {
  std::u32string units;
  units.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8CharLength(text, pos);
    const auto lead = static_cast<uint8_t>(text[pos]);
    char32_t unit = lead;
    if (length > 1) {
      unit = lead & (0x7F >> length);
      for (size_t i = 1; i < length; ++i) unit = (unit << 6) | (static_cast<uint8_t>(text[pos + i]) & 0x3F);
    } else if (lead >= 0x80) {
      unit = 0x110000 + lead;
    }
    units += unit;
    pos += length;
  }
  return units;
}

bool MatchStars(std::string_view pattern, std::string_view text) {
  // Without "?", or over ASCII text, bytes and characters match alike.
  if (pattern.find('?') == std::string_view::npos || IsAscii(text)) return MatchUnits(pattern, text);
  const std::u32string p = Characters(pattern), t = Characters(text);
  return MatchUnits(std::u32string_view(p), std::u32string_view(t));
}

// AppendMask for text outside ASCII: positions count characters.
void AppendMaskByCharacters(std::string& out, std::string_view source, std::string_view mask) {
  const size_t start = out.size();
  bool sourceUsed = false;
  size_t s = 0;  // the byte where the source character at the mask's position starts
  for (size_t m = 0; m < mask.size() && out.size() - start < kShortStringMax;) {
    const size_t maskLength = Utf8CharLength(mask, m);
    const size_t sourceLength = s < source.size() ? Utf8CharLength(source, s) : 0;
    if (mask[m] == '?') {
      if (!sourceUsed) out.append(source.substr(s, sourceLength));
    } else if (mask[m] == '*') {
      if (!sourceUsed) out.append(source.substr(s));
      sourceUsed = true;
    } else {
      out.append(mask.substr(m, maskLength));
    }
    m += maskLength;
    s += sourceLength;
  }
  CutAppended(out, start);
}

}  // namespace

// Folded as it compares: no upper-case copies of the two.
bool MatchName(std::string_view pattern, std::string_view name) {
  const size_t patternDot = pattern.rfind('.');
  const size_t nameDot = name.rfind('.');
  if (patternDot == std::string_view::npos) return MatchStars(pattern, name);
  const std::string_view patternBase = pattern.substr(0, patternDot);
  const std::string_view patternExt = pattern.substr(patternDot + 1);
  if (nameDot != std::string_view::npos) {
    return MatchStars(patternBase, name.substr(0, nameDot)) && MatchStars(patternExt, name.substr(nameDot + 1));
  }
  // A name without an extension only meets "x." and "x.*".
  if (!patternExt.empty() && patternExt != "*") return false;
  return MatchStars(patternBase, name);
}

void AppendMask(std::string& out, std::string_view source, std::string_view mask, bool keepWhenEmpty) {
  // "*" alone, the usual mask, copies the source whatever its characters.
  if ((keepWhenEmpty && mask.empty()) || mask == "*") {
    out.append(source.substr(0, Utf8CutLength(source, kShortStringMax)));
    return;
  }
  // Positions count only within the mask's length.
  if (!IsAscii(mask) || !IsAscii(source.substr(0, mask.size()))) {
    AppendMaskByCharacters(out, source, mask);
    return;
  }
  const size_t start = out.size();
  bool sourceUsed = false;
  for (size_t j = 0; j < mask.size() && out.size() - start < kShortStringMax;) {
    const char c = mask[j];
    if (c == '?') {
      if (!sourceUsed && j < source.size()) out += source[j];
    } else if (c == '*') {
      if (!sourceUsed && j < source.size()) out.append(source.substr(j));
      sourceUsed = true;
    } else {
      // A run of plain characters goes in at once; the cut below keeps
      // what a character at a time would have kept.
      size_t end = j + 1;
      while (end < mask.size() && mask[end] != '?' && mask[end] != '*') ++end;
      out.append(mask.substr(j, end - j));
      j = end;
      continue;
    }
    ++j;
  }
  CutAppended(out, start);
}

std::string_view PathRootOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string_view::npos) return path;
    const size_t shareEnd = path.find('\\', serverEnd + 1);
    return path.substr(0, shareEnd);
  }
  return {};
}

std::string TargetName(std::string_view source, std::string_view destinationSpec) {
  std::string out;
  AppendTargetName(out, source, destinationSpec);
  return out;
}

// Built in place: UNPACK makes one per entry.
void AppendTargetName(std::string& out, std::string_view source, std::string_view destinationSpec) {
  auto extOf = [](std::string_view s) {
    const int pos = PathExtPos(s);
    return pos == 0 ? std::string_view() : s.substr(static_cast<size_t>(pos) - 1);
  };
  const std::string_view sourceExt = extOf(source);
  const std::string_view destExtRaw = extOf(destinationSpec);
  const std::string_view destExt = destExtRaw.empty() && !sourceExt.empty() ? std::string_view("*") : destExtRaw;

  const std::string_view src = source.substr(0, source.size() - sourceExt.size());
  const std::string_view dst = destinationSpec.substr(0, destinationSpec.size() - destExtRaw.size());
  // Length of the directory part: up to and including the last "\" or ":".
  auto dirLength = [](std::string_view s) {
    size_t p = s.size();
    while (p > 0 && s[p - 1] != '\\' && s[p - 1] != ':') --p;
    return p;
  };
  const size_t srcDirLen = dirLength(src);
  const size_t dstDirLen = dirLength(dst);
  const std::string_view srcRoot = PathRootOf(src);
  const std::string_view dstRoot = PathRootOf(dst);

  const size_t start = out.size();
  out.append(dstRoot.empty() ? srcRoot : dstRoot);
  std::string_view srcDir;
  if (srcDirLen > srcRoot.size()) srcDir = src.substr(srcRoot.size(), srcDirLen - srcRoot.size());
  if (dstDirLen > dstRoot.size()) {
    const std::string_view dstDir = dst.substr(dstRoot.size(), dstDirLen - dstRoot.size());
    if (!srcDir.empty() && srcDir.back() == dstDir.back()) srcDir.remove_suffix(1);
    AppendMask(out, srcDir, dstDir, false);
  } else {
    out.append(srcDir);
  }
  AppendMask(out, src.substr(srcDirLen), dst.substr(dstDirLen), true);
  AppendMask(out, sourceExt, destExt, false);
  CutAppended(out, start);
}

size_t WildcardPos(std::string_view spec) {
  const size_t wild = spec.find_first_of("?*");
  const size_t marker = spec.find("\\\\", 1);
  if (marker != std::string_view::npos && (wild == std::string_view::npos || marker < wild)) return marker + 1;
  return wild == std::string_view::npos ? 0 : wild + 1;
}

bool IsWildSpec(std::string_view spec) { return WildcardPos(spec) != 0 || (!spec.empty() && spec.back() == '\\'); }

}  // namespace qv
