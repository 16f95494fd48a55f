// Helpers shared by the tests: fresh temporary folders, whole-file reads
// and writes, and running the built programs the way a user's script would
// (argv list, clean environment, no terminal).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);
// A named pipe, for input that arrives when a test chooses.
void MakeFifo(const std::string& path);

// The build folder (where qvzip and qvzipx are) and the source folder this
// test was built from, wherever it is started.
std::string BuildDir();
std::string SourceDir();

struct RunResult {
  int exitCode = -1;  // exit status, or 128 + signal number
  std::string out;    // standard output
  std::string err;    // standard error
};

struct RunOptions {
  std::string cwd;                         // working folder; empty: current
  std::string input;                       // standard input's bytes
  bool inputFromDevNull = false;           // standard input on /dev/null
  std::string inputFile;                   // standard input read from this file (a FIFO) instead
  std::map<std::string, std::string> env;  // added to the clean environment
  int timeoutSeconds = 60;                 // killed after this
  std::function<void(int pid)> started;    // told the child's process id, to signal it
};

// Runs program with args (argv[1..]) in a new session (no controlling
// terminal), environment PATH, HOME, TZ=UTC, LC_ALL=C, QVZIP_HOME (a folder
// under cwd unless given), QVZIP_ANSWERS="" unless given, plus options.env.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace qvtest
