/*
 * Gets an archive's password and keeps the outcome in source_, which steers the later calls: First
 * returns the kept password or tries the file, else the terminal, and Again asks only where a
 * person answered before. Both return a pointer to password_ itself, not a copy of the answer.
 */
#include "pack/pkzip_password.h"

#include "files/fs.h"
#include "platform/environment.h"
#include "platform/terminal_secret.h"

namespace qv {

PkzipPasswordState PkzipPassword;

void ResetPkzipPassword() { PkzipPassword = PkzipPasswordState{}; }

const SecretText* ArchivePassword::Ask(const std::string& prompt) {
  if (!ReadTerminalSecret(PkzipPassword.terminalPath, prompt, password_)) return nullptr;
  source_ = Source::Terminal;
  // An empty answer stops the asking for the rest of the archive, even after a wrong password;
  // Given then turns false.
  if (password_.empty()) {
    source_ = Source::GaveUp;
    return nullptr;
  }
  return &password_;
}

// The first line, read straight into the kept password: no other buffer
// holds it.
void ArchivePassword::ReadFile(const std::string& name) {
  FsHandle file = kFsInvalidHandle;
  // Set first, so that the early return below already reports the failure.
  source_ = Source::FileUnreadable;
  if (!FsOpen(file, "", name, FsMode::Read)) return;
  char piece[256];
  uint16_t got = 0;
  bool lineEnded = false;
  while (!lineEnded && FsRead(file, piece, sizeof piece, got) && got > 0) {
    for (uint16_t i = 0; i < got && !lineEnded; ++i) {
      lineEnded = piece[i] == '\n';
      if (!lineEnded) password_.Append(piece[i]);
    }
  }
  // The buffer may also hold bytes from beyond the first line.
  ClearSecret(piece, sizeof piece);
  FsClose(file);
  // A line ended by CR LF leaves its CR here: "abc\r" becomes "abc".
  if (!password_.empty() && password_.data()[password_.size() - 1] == '\r') password_.DropLast();
  source_ = password_.empty() ? Source::FileUnreadable : Source::File;
}

// A file named in the environment is the user's choice for this run (a
// script started from a terminal would otherwise stop at the prompt).
const SecretText* ArchivePassword::First() {
  if (source_ == Source::Terminal || source_ == Source::File) return &password_;
  if (source_ != Source::NotAsked) return nullptr;
  std::string fileName;
  if (PlatformGetEnv(kPasswordFileVariable, fileName) && !fileName.empty()) {
    ReadFile(fileName);
    return source_ == Source::File ? &password_ : nullptr;
  }
  if (const SecretText* answer = Ask("Password for " + archive_ + ": ")) return answer;
  // Ask may have set GaveUp, which has to stay; only a terminal that could not be read becomes
  // Nobody.
  if (source_ == Source::NotAsked) source_ = Source::Nobody;
  return nullptr;
}

const SecretText* ArchivePassword::Again(const std::string& member) {
  if (source_ != Source::Terminal) return nullptr;
  return Ask("Password for " + archive_ + ", member " + member + ": ");
}

std::string ArchivePassword::Missing() const {
  switch (source_) {
    case Source::GaveUp: return "no password given";
    case Source::FileUnreadable: return std::string("no password in the file ") + kPasswordFileVariable + " names";
    default: return std::string("no terminal to ask a password at; name a file holding it in ") + kPasswordFileVariable;
  }
}

}  // namespace qv
