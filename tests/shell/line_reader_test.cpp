/*
 * Tests how lines are fetched from their source and split into words, names and numbers. Reader
 * holds the current line, the place in it and the source: the argument line, the console, a text
 * file or none. ReadWord, ReadName and ReadNumber each go on where the last one stopped, so they
 * can be mixed on one line. When a source has run out, endOfInput is set and the line becomes a
 * single blank, so further reads come back empty.
 */
#include "shell/line_reader.h"

#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using qvtest::ShellTest;

class LineReaderTest : public ShellTest {
 protected:
  // Collects words up to the first empty one, which marks the end of the line. The limit of ten
  // keeps a reader that does not advance from looping forever.
  std::vector<std::string> Words(const std::string& line, int32_t source = kSourceCommandLine) {
    SetLine(line);
    // Has to follow SetLine, which makes the command line the source.
    Reader.lineSource = source;
    std::vector<std::string> words;
    for (int i = 0; i < 10; ++i) {
      std::string word = ReadWord();
      if (word.empty()) break;
      words.push_back(word);
    }
    return words;
  }
  std::vector<std::string> Names(const std::string& line) {
    SetLine(line);
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
      std::string name = ReadName();
      if (name.empty()) break;
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(LineReaderTest, StartTakesTheArgumentLineCutAt255AndClearsTheCounters) {
  // Set to other values first, so the checks below show that starting a line resets them.
  qv::Run.errorCount = 3;
  qv::Run.debugMode = true;
  qv::Run.logOpen = true;
  SetLine(std::string(300, 'a'));
  EXPECT_EQ(Reader.lineBuffer.size(), 255u);
  EXPECT_EQ(Reader.linePos, 1);
  EXPECT_EQ(Reader.lineSource, kSourceCommandLine);
  EXPECT_EQ(qv::Run.errorCount, 0);
  EXPECT_FALSE(qv::Run.debugMode);
  EXPECT_FALSE(qv::Run.logOpen);
}

TEST_F(LineReaderTest, WordsAreUpperCasedAndEndAtBlanks) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const std::string seventy = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqr";
  // A leading slash stays part of the word here; it is the command loop that accepts an option
  // with or without it.
  const Case cases[] = {
      {"pack  /pack Pack", {"PACK", "/PACK", "PACK"}},
      {"  \xc3\xa9t\xc3\xa9 x", {"\xc3\xa9T\xc3\xa9", "X"}},  // only a-z change case
      {"KEY:VALUE", {"KEY:VALUE"}},                           // ":" ends nothing outside a text file
      {"", {}},
      {"     ", {}},
      // 64 letters, the 65th lost, the next word holds letters 66 to 70.
      {seventy, {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL", "NOPQR"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.line), c.words) << c.line;
}

TEST_F(LineReaderTest, InATextFileAColonEndsAWord) {
  // Source 0 makes the line count as one from a text file. The colon is dropped, not kept with
  // either word.
  EXPECT_EQ(Words("KEY:VALUE more", 0), (std::vector<std::string>{"KEY", "VALUE", "MORE"}));
}

TEST_F(LineReaderTest, NamesKeepCaseTakeQuotesAndReadSlashesAsBackslashes) {
  struct Case {
    std::string line;
    std::vector<std::string> names;
  };
  // A name that opens with a quote runs to the next quote of the same kind, or to the end of the
  // line, blanks included, if there is none. Slashes in a row become one backslash, while
  // backslashes typed as such are all kept.
  const Case cases[] = {
      {"'my file.txt' OUT.QVZ", {"my file.txt", "OUT.QVZ"}},
      {"\"it's here\" b", {"it's here", "b"}},
      {"'never closed  ", {"never closed  "}},
      {"ab'cd ef\"", {"ab'cd", "ef\""}},  // quotes inside a name are characters
      {"/home/ann//out/ x", {"\\home\\ann\\out\\", "x"}},
      {"/data\\\\*.txt", {"\\data\\\\*.txt"}},
      {"'/a b/c'", {"\\a b\\c"}},
      {"/", {"\\"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.line), c.names) << c.line;
}

TEST_F(LineReaderTest, NumbersStopAtTheFirstNonDigitAndConsumeIt) {
  struct Case {
    std::string line;
    int32_t value;
    // The character that stopped the number, or a blank when the line ran out.
    char currentChar;
    std::string rest;  // what ReadName finds after the number
  };
  // In 12.5 the dot ends the number and is gone, so the next name is 5. A value that fits 32 bits
  // unsigned is taken as it is and read as signed: 4294967295 becomes -1.
  const Case cases[] = {
      {"100K next", 100, 'K', "next"},
      {"12.5", 12, '.', "5"},
      {"", 0, ' ', ""},
      {"-", 0, ' ', ""},
      {"  -42 x", -42, ' ', "x"},
      {"+7", 7, ' ', ""},
      {"4294967295", -1, ' ', ""},  // fits 32 bits unsigned: no report
      {"2147483648", INT32_MIN, ' ', ""},
      {"K12", 0, 'K', "12"},
  };
  for (const Case& c : cases) {
    SetLine(c.line);
    EXPECT_EQ(ReadNumber(), c.value) << c.line;
    // Checked before ReadName, which moves the reader on.
    EXPECT_EQ(Reader.currentChar, c.currentChar) << c.line;
    EXPECT_EQ(ReadName(), c.rest) << c.line;
    EXPECT_EQ(qv::Run.errorCount, 0) << c.line;
  }
  EXPECT_EQ(Output(), "");
}

TEST_F(LineReaderTest, AnOverflowingNumberIsReportedWithTheTextReadSoFar) {
  SetLine("SIZE 99999999999 X");
  // Takes SIZE off the line, because ReadNumber would stop at its first letter.
  ReadWord();
  const int32_t value = ReadNumber();
  // The value wraps modulo 2^32, here to 1215752191, and is still returned after the report.
  EXPECT_EQ(static_cast<uint32_t>(value), static_cast<uint32_t>(99999999999ull));
  // The blank that ended the number has been read and so stands in the report; X has not and is
  // left out.
  EXPECT_EQ(Output(), "Illegal number:\nSIZE 99999999999 \n");
  EXPECT_EQ(qv::Run.errorCount, 1);
  EXPECT_EQ(ReadWord(), "X");
}

TEST_F(LineReaderTest, ConsoleLinesComeWithThePromptAndEndAtAnEmptyLine) {
  SetInput("first line\r\n   \n\nnever read\n");
  Reader.lineSource = kSourceConsole;
  NextLine();
  EXPECT_EQ(Reader.lineBuffer, "first line");
  EXPECT_FALSE(qv::Run.endOfInput);
  NextLine();
  EXPECT_EQ(Reader.lineBuffer, "   ");  // blanks are not an empty line
  EXPECT_FALSE(qv::Run.endOfInput);
  NextLine();
  EXPECT_TRUE(qv::Run.endOfInput);
  // One blank and not an empty string, in which the two reads below find nothing.
  EXPECT_EQ(Reader.lineBuffer, " ");
  EXPECT_EQ(ReadWord(), "");
  EXPECT_EQ(ReadName(), "");
  EXPECT_EQ(Output(), ": : : ");
  EXPECT_EQ(Reader.lineSource, kSourceConsole);
}

TEST_F(LineReaderTest, EndedConsoleInputIsAnEmptyLineEveryTime) {
  SetInput("last without line end");
  Reader.lineSource = kSourceConsole;
  NextLine();
  // A last line without a line end still counts; the end of input shows only at the next call.
  EXPECT_EQ(Reader.lineBuffer, "last without line end");
  EXPECT_FALSE(qv::Run.endOfInput);
  for (int i = 0; i < 3; ++i) {
    NextLine();
    EXPECT_TRUE(qv::Run.endOfInput);
  }
}

TEST_F(LineReaderTest, ALongConsoleLineIsCutAndItsRestSkipped) {
  SetInput(std::string(300, 'b') + "\nnext\n");
  Reader.lineSource = kSourceConsole;
  NextLine();
  // The other 45 letters must be consumed as well, or the next call would return them as a line.
  EXPECT_EQ(Reader.lineBuffer, std::string(255, 'b'));
  NextLine();
  EXPECT_EQ(Reader.lineBuffer, "next");
}

TEST_F(LineReaderTest, AnExhaustedSourceGivesOnlyEmptyLines) {
  SetLine("A B");
  Reader.lineSource = kSourceExhausted;
  NextLine();
  EXPECT_TRUE(qv::Run.endOfInput);
  EXPECT_EQ(Reader.lineBuffer, " ");
  // Not even the prompt is written, so an exhausted source does not fall back to the console.
  EXPECT_EQ(Output(), "");
}

class TextFileLinesTest : public LineReaderTest {
 protected:
  // Reads every line of a file through NextLine; the lines read before the end.
  std::vector<std::string> ReadAll(const std::string& bytes) {
    qvtest::WriteFile(dir_ / "LIST.TXT", bytes);
    TextFile file;
    EXPECT_TRUE(FsOpenText(file, dir_.path() + "/LIST.TXT", FsMode::Read));
    Reader.lineSource = 0;
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
      NextLine(file);
      // The call that finds no further line sets the flag, so it is tested after NextLine and the
      // blank left in the buffer is not collected.
      if (qv::Run.endOfInput) break;
      lines.push_back(Reader.lineBuffer);
    }
    TextClose(file);
    return lines;
  }
  qvtest::TempDir dir_;
};

TEST_F(TextFileLinesTest, LinesAreReadUntilTheEndAndTheSourceIsThenExhausted) {
  // The empty third line is kept: in a file it is a line like the others, while on the console it
  // would end the input.
  EXPECT_EQ(ReadAll("one\r\ntwo\n\nfour"), (std::vector<std::string>{"one", "two", "", "four"}));
  EXPECT_EQ(Reader.lineSource, kSourceExhausted);
  EXPECT_EQ(Reader.lineBuffer, " ");
}

TEST_F(TextFileLinesTest, ALastLineStartingWithAZeroByteEndsTheFile) {
  // The explicit length keeps the zero byte, at which a plain literal would stop. Here the zero
  // byte opens the last line, which is dropped; in the next text a line follows it, so it is kept
  // whole.
  EXPECT_EQ(ReadAll(std::string("one\ntwo\n\0junk\n", 14)), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ReadAll(std::string("one\n\0mid\nthree\n", 15)),
            (std::vector<std::string>{"one", std::string("\0mid", 4), "three"}));
}

TEST_F(TextFileLinesTest, LineErrorsInAFileNameTheLine) {
  qvtest::WriteFile(dir_ / "LIST.TXT", "first\nsecond 88888888888 more\n");
  TextFile file;
  ASSERT_TRUE(FsOpenText(file, dir_.path() + "/LIST.TXT", FsMode::Read));
  Reader.lineSource = 0;
  NextLine(file);
  NextLine(file);
  ReadWord();
  ReadNumber();
  TextClose(file);
  EXPECT_EQ(Output(), "Illegal number at line 2:\nsecond 88888888888 \n");
  EXPECT_EQ(qv::Run.errorCount, 1);
}

TEST_F(LineReaderTest, OpenErrorsNameTheCauseAndAShortenedName) {
  const std::string longName(80, 'n');
  ReportOpenError(Channel::kConsole, "A.QVZ", 2);
  ReportOpenError(Channel::kConsole, "\\NO\\A.QVZ", 3);
  // Codes 2 and 3 have texts of their own, others get the general form with the number. Of the 80
  // letters in the name 64 are shown.
  ReportOpenError(Channel::kLog, longName, 32);
  EXPECT_EQ(Output(),
            "File not found: A.QVZ\nIllegal path: \\NO\\A.QVZ\nI/O error 32 opening " + std::string(64, 'n') + "\n");
}

}  // namespace
}  // namespace qv
