/*
 * Tests the console and log channels, the answers typed at a prompt and the message boxes. Console
 * text is held back until a line ends or a flush comes. Log text takes the same way, in order with
 * it, until a file is attached, and then goes to that file alone. Input is planted beforehand,
 * boxes are recorded in boxes_, and small local functions are hung into the shared Console state
 * to note when they are called.
 */
#include "shell/console.h"

#include <cstdio>
#include <string>

#include "config/path_utils.h"
#include "platform/exception.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using qvtest::ShellTest;

class ConsoleTest : public ShellTest {};

int hookCalls = 0;
void CountHook() { ++hookCalls; }

TEST_F(ConsoleTest, OutputIsWrittenOutAtEachLineEndAndAtAFlush) {
  ConsoleWrite("prompt: ");
  EXPECT_EQ(Output(), "");
  ConsoleWriteLine("done");
  ConsoleWrite("tail");
  EXPECT_EQ(Output(), "prompt: done\n");
  ConsoleFlush();
  EXPECT_EQ(Output(), "prompt: done\ntail");
}

TEST_F(ConsoleTest, TheOpenHookRunsOnceAtTheFirstWriteAndNotForAnEmptyFlush) {
  hookCalls = 0;
  Console.openHook = CountHook;
  ConsoleFlush();
  EXPECT_EQ(hookCalls, 0);
  // With no log file attached this line is written to the console, so it is the first write and
  // fires the hook; the console line after it must not fire it again.
  LogWriteLine("forwarded");
  ConsoleWriteLine("direct");
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(ConsoleTest, TheLogForwardsInOrderWithConsoleLinesWhileNoFileIsAttached) {
  ConsoleWrite("File spec: ");
  LogWrite("line error");
  // No line has ended yet, so both pieces are still waiting, in the order they were written.
  EXPECT_EQ(Output(), "");
  LogWriteLine(":");
  ConsoleWriteLine("after");
  EXPECT_EQ(Output(), "File spec: line error:\nafter\n");
}

TEST_F(ConsoleTest, AnAttachedLogFileTakesEverythingWrittenToTheLog) {
  qvtest::TempDir dir;
  TextFile file;
  ASSERT_TRUE(FsOpenText(file, dir.path() + "/RUN.LOG", FsMode::Write));
  LogAttach(&file);
  LogWriteLine("progress");
  ChannelWriteLine(Channel::kLog, "report");
  ChannelWriteLine(Channel::kConsole, "on the console");
  LogFlush();
  // The log is detached before the file is closed, so that it does not point at a closed file when
  // the next line is written.
  LogAttach(nullptr);
  TextClose(file);
  LogWriteLine("forwarded again");
  EXPECT_EQ(qvtest::ReadFile(dir / "RUN.LOG"), "progress\nreport\n");
  EXPECT_EQ(Output(), "on the console\nforwarded again\n");
}

TEST_F(ConsoleTest, AFullOutputRaisesAnInputOutputError) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  Console.output = full;
  try {
    // Opening /dev/full works but writing to it fails for lack of space. The line end forces the
    // text out, so the error is raised by this call.
    ConsoleWriteLine("lost");
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Code(), 112);
    EXPECT_STREQ(error.what(), "Disk full");
  }
  // Put back before the full stream is closed, or Console would go on using a closed one.
  Console.output = out_;
  std::fclose(full);
}

TEST_F(ConsoleTest, ReadLinesEndAtEndOfInputWithoutWaiting) {
  SetInput("yes\n");
  EXPECT_EQ(ConsoleAsk("Overwrite? "), "yes");
  // The only line is used up, so this question and the read after it get an empty string at once.
  EXPECT_EQ(ConsoleAsk("Again? "), "");
  EXPECT_EQ(ConsoleReadLine(), "");
  EXPECT_EQ(Output(), "Overwrite? Again? ");
}

TEST_F(ConsoleTest, NamesTypedAtAPromptUseBackslashes) {
  SetInput("/home/ann//out/\n");
  // A run of slashes becomes a single backslash, so ann//out turns into ann\out, and the closing
  // one is kept.
  EXPECT_EQ(ConsoleAskName("Output ZIP file name: "), "\\home\\ann\\out\\");
}

std::string shownMessage;
void CaptureMessage(const std::string& text) { shownMessage = text; }

TEST_F(ConsoleTest, WriteMessageGoesToTheConsoleOrToItsTarget) {
  WriteMessage("Failed to change directory");
  EXPECT_EQ(Output(), "Failed to change directory\n");
  Console.messageTarget = CaptureMessage;
  WriteMessage("elsewhere");
  EXPECT_EQ(shownMessage, "elsewhere");
  // As a box, the message becomes the caption and the text below it stays empty.
  Console.messageTarget = WriteMessageAsBox;
  WriteMessage("as a box");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "as a box");
  EXPECT_EQ(boxes_[0].text, "");
  EXPECT_EQ(boxes_[0].buttons, BoxButtons::Ok);
  EXPECT_EQ(Output(), "Failed to change directory\n");
}

TEST_F(ConsoleTest, AskYesNoTitlesTheBoxWithTheQuestion) {
  answers_ = {BoxAnswer::Yes};
  EXPECT_TRUE(AskYesNo("Overwrite A.TXT?"));
  EXPECT_FALSE(AskYesNo("Overwrite B.TXT?"));  // nobody answers: No
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].caption, "Overwrite A.TXT?");
  EXPECT_EQ(boxes_[0].text, "");
  EXPECT_EQ(boxes_[0].buttons, BoxButtons::YesNo);
}

TEST_F(ConsoleTest, ShowInfoIsTitledWithTheProgramAndFlushesTheConsoleFirst) {
  ConsoleWrite("pending");
  ShowInfo("Unknown option FOO");
  EXPECT_EQ(Output(), "pending");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, ProgramDir() + "qvzip");
  EXPECT_EQ(boxes_[0].text, "Unknown option FOO");
  EXPECT_EQ(boxes_[0].buttons, BoxButtons::Ok);
}

}  // namespace
}  // namespace qv
