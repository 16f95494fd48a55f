/*
 * Joins argv into one quoted line of bounded length, and separately hands out the first argument
 * unquoted.
 */
#include "platform/command_line.h"

#include "platform/ascii_text.h"

namespace qv {

namespace {

std::string Quoted(const std::string& argument) {
  if (argument.empty()) return "\"\"";
  bool blank = argument.find(' ') != std::string::npos;
  bool leadingQuote = argument[0] == '"' || argument[0] == '\'';
  if (!blank && !leadingQuote) return argument;
  // An argument say "hi" becomes 'say "hi"', since double quotes around it would end at the inner
  // one.
  if (argument.find('"') != std::string::npos) return "'" + argument + "'";
  return "\"" + argument + "\"";
}

}  // namespace

std::string PlatformArgumentLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ' ';
    line += Quoted(argv[i] == nullptr ? "" : argv[i]);
    // Anything added past this length would be cut below anyway.
    if (line.size() >= kShortStringMax) break;
  }
  CutAtCharacter(line, kShortStringMax);
  return line;
}

std::string PlatformFirstArgument(int argc, const char* const* argv) {
  return argc > 1 && argv[1] != nullptr ? argv[1] : "";
}

}  // namespace qv
