// A fresh shell for each test: every record of the shell and below reset,
// console output captured in a temporary file, console input from given
// bytes, message boxes answered and recorded by the box seam.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "shell/command_loop.h"
#include "shell/console.h"
#include "shell/line_reader.h"
#include "shell/run_state.h"
#include "tests/support/reset_layers.h"

namespace qvtest {

struct ShownBox {
  std::string caption;
  std::string text;
  qv::BoxButtons buttons;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }

  void TearDown() override {
    ResetShellLayers();
    CloseFiles();
  }

  // Everything back to the start, output and boxes forgotten.
  void Fresh() {
    CloseFiles();
    boxes_.clear();
    answers_.clear();
    ResetShellLayers();
    qv::BoxState.terminalPath = "/nonexistent/tty";  // nobody to ask but the seam
    setenv("QVZIP_ANSWERS", "", 1);
    out_ = std::tmpfile();
    qv::Console.output = out_;
    SetInput("");
    qv::BoxState.seam = [this](const std::string& caption, const std::string& text, qv::BoxButtons buttons) {
      boxes_.push_back({caption, text, buttons});
      std::optional<qv::BoxAnswer> answer;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.erase(answers_.begin());
      }
      return answer;
    };
  }

  void CloseFiles() {
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    out_ = in_ = nullptr;
  }

  // Console input from now on.
  void SetInput(const std::string& bytes) {
    if (in_) std::fclose(in_);
    in_ = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), in_);
    std::rewind(in_);
    qv::Console.input = in_;
  }

  // Everything written to the console output so far (what is still buffered
  // is not included).
  std::string Output() {
    std::fflush(out_);
    std::string text;
    std::rewind(out_);
    int c;
    while ((c = std::getc(out_)) != EOF) text += static_cast<char>(c);
    return text;
  }

  // The current line, read from the command line.
  void SetLine(const std::string& line) { qv::StartLineReader(line); }

  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  std::vector<ShownBox> boxes_;
  std::vector<qv::BoxAnswer> answers_;
};

}  // namespace qvtest
