// Text primitives: a-z and A-Z only, never the locale's idea of a letter, so
// that a name matches the same way under every locale the host may run in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/utf8_text.h"

namespace qv {

// The longest short string: names, paths, lines and texts are cut to it.
inline constexpr size_t kShortStringMax = 255;
// What was appended to text from start on, cut to kShortStringMax, never
// inside a character.
inline void CutAppended(std::string& text, size_t start) {
  if (text.size() - start > kShortStringMax) {
    text.resize(start + Utf8CutLength(std::string_view(text).substr(start), kShortStringMax));
  }
}

// text cut to limit bytes, never inside a character: the 255 cut of names,
// paths and lines.
inline std::string CutText(std::string text, size_t limit = kShortStringMax) {
  CutAtCharacter(text, limit);
  return text;
}

// 'a', 'Z' => true;  '1', 0xE4 => false
bool IsAsciiLetter(char c);

// 'a' => 'A'; 'A', '1', 0xE4 => unchanged
char UpperAscii(char c);
// "c:\data\ä.txt" => "C:\DATA\ä.TXT"
std::string UpperAscii(std::string_view text);
// 'A' => 'a'; 'a', '1', 0xC4 => unchanged
char LowerAscii(char c);
// "Yes" => "yes"
std::string LowerAscii(std::string_view text);

// ("Path", "PATH") => true;  ("a", "ab") => false
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Trim(" \tA B\t ") => "A B";  Trim(" A ", " ") => "A"
std::string Trim(std::string_view text, std::string_view blanks = " \t");

// The program's separator and the host's: "a/b\c" => "a\b\c" and back.
std::string Backslashed(std::string_view path);
std::string Slashed(std::string_view path);

}  // namespace qv
