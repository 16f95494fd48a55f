// The line reader: the one current line from which the command loop and the
// work commands take their words, names and numbers, and the next line when
// one is asked for — from the argument line, the console or a text file.
#pragma once

#include <cstdint>
#include <string>

#include "files/fs.h"
#include "shell/console.h"

namespace qv {

// lineSource: a text file's count of lines read (0 and up), or one of these.
inline constexpr int32_t kSourceCommandLine = -1;
inline constexpr int32_t kSourceExhausted = -2;
inline constexpr int32_t kSourceConsole = -3;

inline constexpr size_t kMaxWord = 64;

struct LineReader {
  std::string lineBuffer;                   // the current line, at most 255 characters
  int32_t linePos = 1;                      // 1-based position of the next character; past the end: used up
  int32_t lineSource = kSourceCommandLine;  // where NextLine takes the next line from
  std::string currentWord;                  // last word of ReadWord, upper case, at most 64 characters
  char currentChar = ' ';                   // last character taken by NextChar and ReadNumber
};

// The one line reader of the process.
extern LineReader Reader;

// Takes the argument line (cut at 255 characters) as the current line, read
// from the command line; clears errorCount, debugMode and logOpen and sets
// the log channel to forward to the console.
void StartLineReader(const std::string& argumentLine);

// The character at linePos, which advances; past the end a blank, and
// linePos stays.
char NextChar();
// Takes characters until one is not a blank; that one (or a blank when the
// line is used up) is the result, consumed.
char SkipBlanks();
// True when nothing is left to take.
bool LineUsedUp();

// Next word into currentWord (also returned): up to a blank (or ":" while
// reading a text file), at most 64 characters, a-z upper-cased. The ending
// character is consumed; after 64 characters the next one is consumed too.
const std::string& ReadWord();
// Next name, case kept: quoted in ' or " up to the same quote (or the end of
// the line), else up to a blank; the ending quote or blank is consumed.
// "/" is read as "\" (TypedName).
std::string ReadName();
// Next signed decimal number; "Illegal number" is reported when it does not
// fit 32 bits and the wrapped value returned. 100K gives 100, consuming K.
int32_t ReadNumber();

// The next line from the console (with the prompt ": ") or, with the source
// exhausted, an empty one; sets endOfInput when the line is empty. When
// endOfInput is set the line holds a single blank. linePos = 1.
void NextLine();
// The same, but a text file source (lineSource >= 0) reads from `file`:
// endOfInput at its end (or at a last line starting with a zero byte), and
// the source then becomes exhausted.
void NextLine(TextFile& file);

// To the log channel: message [+ " at line " n] + ":", then the part of the
// line read so far; errorCount + 1.
void ReportLineError(const std::string& message);

// One line on channel: "File not found: " (2), "Illegal path: " (3) or
// "I/O error <code> opening " + the name, cut to 64 characters.
void ReportOpenError(Channel channel, const std::string& name, int32_t code);

}  // namespace qv
