/*
 * Tests, measures and cuts byte strings as UTF-8, with SequenceLength judging each multi-byte
 * sequence. Validation stops at the first sequence it rejects, while the length and count
 * functions take a rejected byte as one character and go on.
 */
#include "platform/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace qv {

namespace {

// Length of the valid sequence that starts at pos, or 0.
size_t SequenceLength(std::string_view text, size_t pos) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(text[pos + i]); };
  const uint8_t lead = at(0);
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below, as at() does not check bounds.
  if (text.size() - pos < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

// Eight bytes at a time: every name and path read passes here.
bool IsAscii(std::string_view text) {
  // A high bit in any byte survives the ORs, so one test at the end is enough. The tail bytes land
  // in the low byte, which the mask covers too.
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    seen |= word;
  }
  for (; i < text.size(); ++i) seen |= static_cast<uint8_t>(text[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<uint8_t>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const size_t length = SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// pos must be below text.size(). The result is at least 1, so a loop stepping by it comes to an
// end.
size_t Utf8CharLength(std::string_view text, size_t pos) {
  if (static_cast<uint8_t>(text[pos]) < 0x80) return 1;
  const size_t length = SequenceLength(text, pos);
  return length == 0 ? 1 : length;
}

size_t Utf8CutLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // A sequence is at most 4 bytes: its first byte is at most 3 back.
  for (size_t back = 1; back <= 3 && back <= limit; ++back) {
    // For E2 82 AC cut at 2, back 1 finds the continuation byte 82; back 2 finds E2, whose length
    // 3 is more than 2, so the cut moves to 0.
    const size_t start = limit - back;
    const auto byte = static_cast<uint8_t>(text[start]);
    if (byte < 0x80) break;
    if ((byte & 0xC0) == 0xC0) {
      return SequenceLength(text, start) > back ? start : limit;
    }
  }
  return limit;
}

void CutAtCharacter(std::string& text, size_t limit) {
  if (text.size() > limit) text.resize(Utf8CutLength(text, limit));
}

bool IsUtf8CutShort(std::string_view text, size_t& whole) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<uint8_t>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    // For "A\xE2\x82" the lead is 2 back and wants 3 bytes, so whole becomes 1. A last character
    // that has all its bytes gives false.
    const size_t wanted = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (byte < 0xC2 || byte > 0xF4 || wanted <= back) return false;
    whole = text.size() - back;
    return IsValidUtf8(text.substr(0, whole));
  }
  return false;
}

size_t Utf8CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += Utf8CharLength(text, pos)) ++count;
  return count;
}

}  // namespace qv
