// qvzip started without arguments: greeting, prompts, and the ways the run ends.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

using qvtest::RunResult;

const std::string kBanner = "QVZIP version 3.32 Copyright (c) Quorvane 15th January 2018";
// The first prompt is part of the greeting and reads "Options", while the prompts after it read
// "Option". A test can therefore tell from the output how often the loop came round.
const std::string kGreeting = kBanner + "\nThis program compresses or decompresses files\nOptions (HELP for list): ";
const std::string kPrompt = "Option (HELP for list): ";

class ShellInteractiveTest : public ::testing::Test {
 protected:
  // The argument list stays empty, because any argument would select the one-shot mode instead of
  // the prompts.
  RunResult Qvzip(const std::string& input, bool devNull = false) {
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.input = input;
    options.inputFromDevNull = devNull;
    return qvtest::RunProgram(qvtest::BuildDir() + "/qvzip", {}, options);
  }
  // The expected help comes from a one-shot run, so these tests check that both modes print the
  // same text. The wording itself is compared in the tests of the one-shot mode.
  static std::string Help() {
    qvtest::RunOptions options;
    options.inputFromDevNull = true;
    return qvtest::RunProgram(qvtest::BuildDir() + "/qvzip", {"HELP"}, options).out;
  }
  qvtest::TempDir dir_;
};

TEST_F(ShellInteractiveTest, HelpXKeepsPromptingAndXAloneEnds) {
  RunResult r = Qvzip("HELP X\nX\nSIZE 1\n");
  // X on the HELP line has no effect, but X on its own line ends the run. A SIZE 1 that was still
  // read would add its message here.
  EXPECT_EQ(r.out, kGreeting + Help() + kPrompt);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ShellInteractiveTest, EachLinePromptsAgainAndAnEmptyLineEnds) {
  RunResult r = Qvzip("SIZE 1\nATLEAST 1\n\nSIZE 1\n");
  // One prompt follows SIZE and one follows ATLEAST. The empty line then ends the run, so the
  // second SIZE leaves no message.
  EXPECT_EQ(r.out, kGreeting + "too small a size, set to 8342 bytes\n" + kPrompt + kPrompt);
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ShellInteractiveTest, AnEmptyFirstLineOnlyLeadsToTheNextPrompt) {
  RunResult r = Qvzip("\nSIZE 1\n");
  EXPECT_EQ(r.out, kGreeting + kPrompt + "too small a size, set to 8342 bytes\n" + kPrompt);
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ShellInteractiveTest, EndOfInputEndsTheRunAtEveryPrompt) {
  RunResult none = Qvzip("", true);
  // End of input at the greeting acts like an empty first line: one more prompt appears, and end
  // of input there ends the run.
  EXPECT_EQ(none.out, kGreeting + kPrompt);
  EXPECT_EQ(none.exitCode, 0);
  RunResult unfinished = Qvzip("   \nSIZE 1");  // blanks never end it; the last line has no line end
  EXPECT_EQ(unfinished.out, kGreeting + kPrompt + "too small a size, set to 8342 bytes\n" + kPrompt);
  EXPECT_EQ(unfinished.exitCode, 0);
}

TEST_F(ShellInteractiveTest, AnUnknownWordDiscardsTheRestOfItsLineOnly) {
  RunResult r = Qvzip("bogus SIZE 1\nSIZE 1\n");
  EXPECT_EQ(r.out, kGreeting + Help() + kPrompt + "too small a size, set to 8342 bytes\n" + kPrompt);
  EXPECT_NE(r.err.find(" | Unknown option BOGUS\n"), std::string::npos) << r.err;
}

TEST_F(ShellInteractiveTest, LongLinesAreCutAndOpenQuotesRunToTheLineEnd) {
  // Cut at 255 characters, the line ends in the word HELPX.
  RunResult cut = Qvzip(std::string(250, ' ') + "HELPXXXXXX\n");
  // 250 blanks leave room for 5 of the 10 letters, which gives HELPX. The search starts at the
  // separator because the box title before it holds the build path.
  EXPECT_NE(cut.err.find(" | Unknown option HELPX\n"), std::string::npos) << cut.err;
  // The quoted name takes the rest of the line, so HELP is never a word.
  RunResult quote = Qvzip("LOG 'never closed HELP\n");
  EXPECT_EQ(quote.out, kGreeting + kPrompt);
  EXPECT_EQ(quote.err, "");
}

TEST_F(ShellInteractiveTest, AnOverflowingNumberIsReportedAndTheRunGoesOn) {
  RunResult r = Qvzip("SIZE 99999999999 ATLEAST 1\n");
  // The echo stops after the blank behind the number, so ATLEAST 1 is not part of the report.
  EXPECT_EQ(r.out, kGreeting + "Illegal number:\nSIZE 99999999999 \n" + kPrompt);
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
