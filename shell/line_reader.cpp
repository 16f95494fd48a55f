/*
 * Takes words, names and numbers from one current line and fetches the next. The readers get their
 * characters through NextChar, which advances Reader.linePos, so calls consume the line in order
 * and no character is given back. StartLineReader sets the first line; NextLine replaces it from
 * the source that lineSource names and records in Run.endOfInput whether input has ended.
 */
#include "shell/line_reader.h"

#include "files/typed_name.h"
#include "platform/ascii_text.h"
#include "shell/run_state.h"

namespace qv {

LineReader Reader;

namespace {

bool ReadingTextFile() { return Reader.lineSource >= 0; }

void SetLine(std::string line) {
  CutAtCharacter(line, kShortStringMax);
  Reader.lineBuffer = std::move(line);
  Reader.linePos = 1;
}

// After endOfInput the line holds one blank, so readers find nothing.
void FinishLine() {
  // assign, not = " ": GCC 12 warns falsely there (-Wrestrict, GCC bug 105329).
  if (Run.endOfInput) Reader.lineBuffer.assign(1, ' ');
  Reader.linePos = 1;
}

}  // namespace

void StartLineReader(const std::string& argumentLine) {
  Reader = LineReader{};
  SetLine(argumentLine);
  Run.errorCount = 0;
  Run.debugMode = false;
  Run.logOpen = false;
  LogAttach(nullptr);
}

bool LineUsedUp() { return Reader.linePos > static_cast<int32_t>(Reader.lineBuffer.size()); }

char NextChar() {
  if (LineUsedUp()) {
    Reader.currentChar = ' ';
  } else {
    Reader.currentChar = Reader.lineBuffer[static_cast<size_t>(Reader.linePos - 1)];
    ++Reader.linePos;
  }
  return Reader.currentChar;
}

char SkipBlanks() {
  char c;
  do {
    c = NextChar();
  } while (c == ' ' && !LineUsedUp());
  return c;
}

const std::string& ReadWord() {
  std::string word;
  char c = SkipBlanks();
  // In a text file "SIZE:100" gives SIZE with linePos at the 1, and a leading colon gives an empty
  // word. From other sources the colon is part of the word.
  while (c != ' ' && !(c == ':' && ReadingTextFile()) && word.size() < kMaxWord) {
    word += c;
    c = NextChar();
  }
  Reader.currentWord = UpperAscii(word);
  return Reader.currentWord;
}

std::string ReadName() {
  std::string name;
  char c = SkipBlanks();
  if (c == '\'' || c == '"') {
    const char quote = c;
    while (!LineUsedUp() && (c = NextChar()) != quote) name += c;
  } else {
    // Needs no end test, since NextChar supplies the closing blank past the end of the line; a
    // quoted name does not stop at blanks and so must test LineUsedUp.
    while (c != ' ') {
      name += c;
      c = NextChar();
    }
  }
  return TypedName(name);
}

int32_t ReadNumber() {
  uint32_t value = 0;
  bool overflow = false;
  char c = SkipBlanks();
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = NextChar();
  while (c >= '0' && c <= '9') {
    const uint32_t previous = value;
    value = value * 10u + static_cast<uint32_t>(c - '0');
    // After a wrap the quotient is smaller than the previous value: 4294967296 wraps to 0, and 0
    // is below 429496729. The limit is 32 unsigned bits, so 4294967295 passes and is returned as
    // -1.
    if (value / 10u < previous) overflow = true;
    c = NextChar();
  }
  // Reported after the digits are consumed, so the echoed part of the line shows the whole number.
  if (overflow) ReportLineError("Illegal number");
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

void NextLine() {
  if (Reader.lineSource == kSourceConsole) {
    ConsoleWrite(": ");
    ConsoleFlush();
    SetLine(ConsoleReadLine());
    // Must be set before FinishLine, which puts a blank into the line when input has ended.
    Run.endOfInput = Reader.lineBuffer.empty();
  } else {
    // Exhausted, and a file or the command line with no file to read from.
    Reader.lineSource = kSourceExhausted;
    SetLine("");
    Run.endOfInput = true;
  }
  FinishLine();
}

void NextLine(TextFile& file) {
  if (!ReadingTextFile()) {
    NextLine();
    return;
  }
  ++Reader.lineSource;
  std::string line;
  if (TextEof(file) || !TextReadLine(file, line)) {
    Run.endOfInput = true;
  } else {
    Run.endOfInput = false;
    // A trailing line that starts with a zero byte counts as the end of the file.
    if (!line.empty() && line[0] == '\0' && TextEof(file)) Run.endOfInput = true;
  }
  SetLine(line);
  // From here on ReadingTextFile is false: later calls no longer touch the file, and a colon no
  // longer ends a word.
  if (Run.endOfInput) Reader.lineSource = kSourceExhausted;
  FinishLine();
}

void ReportLineError(const std::string& message) {
  std::string head = message;
  if (ReadingTextFile()) head += " at line " + std::to_string(Reader.lineSource);
  LogWriteLine(head + ":");
  // linePos - 1 is the number of characters taken so far; with none taken an empty line is
  // written.
  LogWriteLine(Reader.lineBuffer.substr(0, static_cast<size_t>(Reader.linePos - 1)));
  ++Run.errorCount;
}

void ReportOpenError(Channel channel, const std::string& name, int32_t code) {
  const std::string shown = name.substr(0, kMaxWord);
  if (code == 2) {
    ChannelWriteLine(channel, "File not found: " + shown);
  } else if (code == 3) {
    ChannelWriteLine(channel, "Illegal path: " + shown);
  } else {
    ChannelWriteLine(channel, "I/O error " + std::to_string(code) + " opening " + shown);
  }
}

}  // namespace qv
