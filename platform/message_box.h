// Message boxes. A box has a caption, a text and buttons and waits for its
// answer. Each box is one line on standard error, "BOX <caption> | <text>",
// followed by " -> <answer>" (yes, no, ok) when an answer was taken.
//
// Where the answer comes from, in order:
//   1. the test seam (MessageBoxState::seam), when it gives one;
//   2. QVZIP_ANSWERS when set, even empty: comma-separated yes/no/ok taken in
//      order, one per box; an answer that does not fit its box counts as No
//      (or OK) and is used up; the terminal is never used then;
//   3. the controlling terminal: a line beginning with y or Y is Yes, any
//      other line No; an OK box waits for Enter;
//   4. nobody: a question counts as No and an OK box returns at once. Such a
//      box was not answered (see PlatformBoxWasAnswered): callers that wait
//      for something the box asks for (a diskette) must give up, not loop.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace qv {

enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// Test seam: runs when a box appears; an answer it returns is taken as the
// user's (and the box counts as answered), nullopt lets the usual sources answer.
using BoxSeam =
    std::function<std::optional<BoxAnswer>(const std::string& caption, const std::string& text, BoxButtons buttons)>;

struct MessageBoxState {
  BoxSeam seam;                           // tests only
  std::string terminalPath = "/dev/tty";  // where a person answers
  size_t answersUsed = 0;                 // QVZIP_ANSWERS entries taken so far
  size_t boxesShown = 0;
  bool lastAnswered = false;  // did the last box get a real answer?
};

extern MessageBoxState BoxState;

// Back to the start-up state (tests).
void ResetMessageBoxState();

// Shows a box and returns its answer: Yes or No for a question, Ok for an
// OK box (also when nobody could answer it).
BoxAnswer PlatformMessageBox(const std::string& caption, const std::string& text, BoxButtons buttons);

// Whether the last box was answered by someone (seam, QVZIP_ANSWERS or a
// person at the terminal) rather than counted as No/OK because nobody could.
bool PlatformBoxWasAnswered();

}  // namespace qv
