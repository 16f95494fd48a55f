// The password of one archive's encrypted members, got when the first
// encrypted member is met: the first line of the file QVZIP_PASSWORD_FILE
// names (for scripts), else asked at the terminal with echo off; never from
// the command line, where every user of the machine sees it. It is kept for
// the rest of the archive and cleared when the archive is done.
#pragma once

#include <string>

#include "platform/secret_text.h"

namespace qv {

inline constexpr const char* kPasswordFileVariable = "QVZIP_PASSWORD_FILE";

struct PkzipPasswordState {
  std::string terminalPath = "/dev/tty";  // where a person answers
};
extern PkzipPasswordState PkzipPassword;
void ResetPkzipPassword();

class ArchivePassword {
 public:
  explicit ArchivePassword(std::string archive) : archive_(std::move(archive)) {}
  ArchivePassword(const ArchivePassword&) = delete;
  ArchivePassword& operator=(const ArchivePassword&) = delete;

  // The password to try first on a member: the one kept, else one asked or
  // read now. Null when there is none: the member is not written, and no
  // other encrypted member of the archive asks again.
  const SecretText* First();
  // After the last password did not open member: asked again at the
  // terminal, naming it. Null when no other answer can come (a password
  // file, an empty answer).
  const SecretText* Again(const std::string& member);
  // Whether a password was given (and kept): a member it does not open had
  // the wrong one.
  bool Given() const { return source_ == Source::Terminal || source_ == Source::File; }
  // Why there is none, for the box that reports the members not written.
  std::string Missing() const;

 private:
  enum class Source { NotAsked, Terminal, File, Nobody, GaveUp, FileUnreadable };
  const SecretText* Ask(const std::string& prompt);
  void ReadFile(const std::string& name);

  std::string archive_;
  Source source_ = Source::NotAsked;
  SecretText password_;
};

}  // namespace qv
