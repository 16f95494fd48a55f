/*
 * Checks where a message box gets its answer and what it writes on standard error. The sources are
 * tried in order: the seam in BoxState, then QVZIP_ANSWERS, then the terminal file. A box that
 * nobody answers still returns No or Ok, so the tests also look at PlatformBoxWasAnswered. The
 * environment and BoxState outlast a single box, which is why the fixture resets both before and
 * after each test.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetPlatformLayer();
    // Nothing is made at this path, so a test that does not set up its own terminal file cannot
    // wait for a real person to type.
    BoxState.terminalPath = dir_ / "no-terminal-here";
    unsetenv("QVZIP_ANSWERS");
  }
  void TearDown() override {
    qvtest::ResetPlatformLayer();
    unsetenv("QVZIP_ANSWERS");
  }
  qvtest::TempDir dir_;
};

struct Shown {
  BoxAnswer answer;
  bool answered;
};

// Shows one box per entry of buttons, returning what each gave; the lines
// written on standard error go to err.
std::vector<Shown> ShowBoxes(const std::vector<BoxButtons>& buttons, std::string& err) {
  std::vector<Shown> shown;
  ::testing::internal::CaptureStderr();
  for (size_t i = 0; i < buttons.size(); ++i) {
    BoxAnswer answer = PlatformMessageBox("Cap" + std::to_string(i), "Text", buttons[i]);
    // PlatformBoxWasAnswered takes no argument and speaks of the latest box, so it has to be asked
    // before the next one is shown.
    shown.push_back({answer, PlatformBoxWasAnswered()});
  }
  // Google Test allows one capture of standard error at a time; this ends it so that the next call
  // can start another.
  err = ::testing::internal::GetCapturedStderr();
  return shown;
}

constexpr BoxButtons kQ = BoxButtons::YesNo;
constexpr BoxButtons kOk = BoxButtons::Ok;

// The three vectors run in parallel, one entry per box, and err is the whole output of the row.
struct AnswersRow {
  const char* answers;  // QVZIP_ANSWERS
  std::vector<BoxButtons> boxes;
  std::vector<BoxAnswer> expected;
  std::vector<bool> answered;
  const char* err;
};

TEST_F(MessageBoxTest, AnswersFromTheEnvironmentTable) {
  const AnswersRow rows[] = {
      /* 0 taken in order, then used up */
      {"yes,no",
       {kQ, kQ, kQ},
       {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::No},
       {true, true, false},
       "BOX Cap0 | Text -> yes\nBOX Cap1 | Text -> no\nBOX Cap2 | Text\n"},
      /* 1 set but empty: nobody answers, OK returns at once */
      {"", {kQ, kOk}, {BoxAnswer::No, BoxAnswer::Ok}, {false, false}, "BOX Cap0 | Text\nBOX Cap1 | Text\n"},
      /* 2 answers that do not fit their box count as No / OK and are used up */
      {"ok,yes,no",
       {kQ, kOk, kOk},
       {BoxAnswer::No, BoxAnswer::Ok, BoxAnswer::Ok},
       {true, true, true},
       "BOX Cap0 | Text -> no\nBOX Cap1 | Text -> ok\nBOX Cap2 | Text -> ok\n"},
      /* 3 case and blanks do not matter */
      {" YES , Ok ",
       {kQ, kOk},
       {BoxAnswer::Yes, BoxAnswer::Ok},
       {true, true},
       "BOX Cap0 | Text -> yes\nBOX Cap1 | Text -> ok\n"},
      /* 4 an empty entry is an answer that fits nothing */
      {",yes",
       {kQ, kQ},
       {BoxAnswer::No, BoxAnswer::Yes},
       {true, true},
       "BOX Cap0 | Text -> no\nBOX Cap1 | Text -> yes\n"},
      /* 5 unknown words are No */
      {"y,maybe",
       {kQ, kQ},
       {BoxAnswer::No, BoxAnswer::No},
       {true, true},
       "BOX Cap0 | Text -> no\nBOX Cap1 | Text -> no\n"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    // The position in the answer list is kept in BoxState. Without a reset, a row would start
    // behind the entries that earlier rows used up. The terminal path is set after the reset so
    // that the reset cannot undo it.
    ResetMessageBoxState();
    BoxState.terminalPath = dir_ / "no-terminal-here";
    setenv("QVZIP_ANSWERS", rows[i].answers, 1);
    std::string err;
    std::vector<Shown> shown = ShowBoxes(rows[i].boxes, err);
    // Indexes expected and answered by the number of boxes shown, so a row must not have fewer
    // entries there than in boxes.
    for (size_t b = 0; b < shown.size(); ++b) {
      EXPECT_EQ(shown[b].answer, rows[i].expected[b]) << "box " << b;
      EXPECT_EQ(shown[b].answered, rows[i].answered[b]) << "box " << b;
    }
    EXPECT_EQ(err, rows[i].err);
  }
}

TEST_F(MessageBoxTest, AnswersSetNeverAskTheTerminal) {
  // The file would answer "y" if it were read, so an unanswered No shows that the empty variable
  // kept the terminal out of it.
  qvtest::WriteFile(dir_ / "tty", "y\n");
  BoxState.terminalPath = dir_ / "tty";
  setenv("QVZIP_ANSWERS", "", 1);
  std::string err;
  std::vector<Shown> shown = ShowBoxes({kQ}, err);
  EXPECT_EQ(shown[0].answer, BoxAnswer::No);
  EXPECT_FALSE(shown[0].answered);
}

TEST_F(MessageBoxTest, NoTerminalAndNoAnswers) {
  std::string err;
  std::vector<Shown> shown = ShowBoxes({kQ, kOk}, err);
  EXPECT_EQ(shown[0].answer, BoxAnswer::No);
  EXPECT_FALSE(shown[0].answered);
  EXPECT_EQ(shown[1].answer, BoxAnswer::Ok);
  EXPECT_FALSE(shown[1].answered);
  EXPECT_EQ(err, "BOX Cap0 | Text\nBOX Cap1 | Text\n");
}

// A plain file plays the terminal. An empty line and an ended terminal both give No, and only the
// answered flag tells them apart.
TEST_F(MessageBoxTest, TerminalLines) {
  struct Row {
    const char* typed;
    BoxButtons buttons;
    BoxAnswer expected;
    bool answered;
  } rows[] = {
      {"y\n", kQ, BoxAnswer::Yes, true},        {"Yes please\n", kQ, BoxAnswer::Yes, true},
      {"n\n", kQ, BoxAnswer::No, true},         {"\n", kQ, BoxAnswer::No, true},
      {"whatever\n", kOk, BoxAnswer::Ok, true}, {"", kQ, BoxAnswer::No, false},  // the terminal ended: nobody there
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    qvtest::WriteFile(dir_ / "tty", row.typed);
    BoxState.terminalPath = dir_ / "tty";
    std::string err;
    std::vector<Shown> shown = ShowBoxes({row.buttons}, err);
    EXPECT_EQ(shown[0].answer, row.expected);
    EXPECT_EQ(shown[0].answered, row.answered);
  }
}

TEST_F(MessageBoxTest, ABoxIsAlwaysOneLine) {
  setenv("QVZIP_ANSWERS", "yes", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PlatformMessageBox("Over\nwrite?", "a\r\nBOX fake | x", BoxButtons::YesNo), BoxAnswer::Yes);
  // Each CR and each LF becomes one blank, so "a\r\nBOX" turns into "a", two blanks and "BOX". The
  // text can thus not begin a line that looks like another box.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "BOX Over write? | a  BOX fake | x -> yes\n");
}

TEST_F(MessageBoxTest, SeamAnswersBeforeTheOtherSources) {
  setenv("QVZIP_ANSWERS", "no", 1);
  std::vector<std::string> seen;
  // Holds seen by reference, so no box may be shown through this seam once the test body has
  // ended.
  BoxState.seam = [&](const std::string& caption, const std::string& text,
                      BoxButtons buttons) -> std::optional<BoxAnswer> {
    seen.push_back(caption + "|" + text);
    if (caption == "Cap1") return std::nullopt;  // let QVZIP_ANSWERS answer this one
    return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
  };
  std::string err;
  std::vector<Shown> shown = ShowBoxes({kQ, kQ, kOk}, err);
  EXPECT_EQ(seen, (std::vector<std::string>{"Cap0|Text", "Cap1|Text", "Cap2|Text"}));
  EXPECT_EQ(shown[0].answer, BoxAnswer::Yes);
  EXPECT_EQ(shown[1].answer, BoxAnswer::No);
  EXPECT_TRUE(shown[1].answered);
  EXPECT_EQ(shown[2].answer, BoxAnswer::Ok);
  // Of the three boxes only Cap1 got nothing from the seam, so only that one used up an entry of
  // the list.
  EXPECT_EQ(BoxState.answersUsed, 1u);
  EXPECT_EQ(err, "BOX Cap0 | Text -> yes\nBOX Cap1 | Text -> no\nBOX Cap2 | Text -> ok\n");
}

}  // namespace
}  // namespace qv
