/*
 * Changes case, compares, trims and turns separators byte by byte, returning new strings and
 * leaving the argument alone. Case changes touch ASCII letters only, and the bytes of a multi-byte
 * UTF-8 character are all 0x80 or above, so such characters pass through whole.
 */
#include <algorithm>

#include "platform/ascii_text.h"

namespace qv {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// Bytes outside a-z and A-Z must match exactly, so "ä" and "Ä" differ.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string Trim(std::string_view text, std::string_view blanks) {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  // A last non-blank exists because a first was found: in " \tA B\t " they are at 2 and 4, so 3
  // bytes stay.
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

std::string Backslashed(std::string_view path) {
  std::string turned(path);
  std::replace(turned.begin(), turned.end(), '/', '\\');
  return turned;
}

std::string Slashed(std::string_view path) {
  std::string turned(path);
  std::replace(turned.begin(), turned.end(), '\\', '/');
  return turned;
}

}  // namespace qv
