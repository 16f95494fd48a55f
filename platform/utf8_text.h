// UTF-8 text: the program's strings are UTF-8 here. Bytes that do not form
// a valid sequence count as one character each, so that a name that is not
// valid UTF-8 is still matched and cut as its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// No byte above 0x7F: every byte is one character.
bool IsAscii(std::string_view text);

// Well-formed UTF-8: no overlong forms, surrogates or code points above
// U+10FFFF.  "Größe" => true;  "Gr\xF6\xDFe" => false
bool IsValidUtf8(std::string_view text);

// Bytes of the character at pos: the length of a valid sequence, else 1.
//   ("ö", 0) => 2;  ("\xC3", 0) => 1;  ("A", 0) => 1
size_t Utf8CharLength(std::string_view text, size_t pos);

// The longest length not above limit that ends between characters: a cut
// inside a valid sequence moves back to the character's first byte.
//   ("AAö", 3) => 2;  ("AA\xF6", 3) => 3
size_t Utf8CutLength(std::string_view text, size_t limit);

// text cut to at most limit bytes, never inside a character.
void CutAtCharacter(std::string& text, size_t limit);

// Valid UTF-8 but for a last character cut short ("AB\xC3"): true with
// the length of the part before that character.
bool IsUtf8CutShort(std::string_view text, size_t& whole);

// Characters of text, each valid sequence counting once.
size_t Utf8CharCount(std::string_view text);

}  // namespace qv
