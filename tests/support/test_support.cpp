// Test infrastructure only: it may use the host's process services directly.
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace qvtest {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qvzip-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a null
  // character.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // Errors go into ec because a destructor must not throw; a folder that cannot be removed is left
  // behind.
  std::error_code ec;
  // Read-only files and folders must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Rights are added to a folder before the increment that descends into it, so a locked one can
    // still be entered. With nofollow, a link's target outside the tree keeps its rights.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

// Replaces any earlier content and writes the bytes unchanged. The parent folder must already
// exist, or this throws.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Looks at the entry itself, so a link whose target is gone still counts as existing. A path that
// cannot be examined counts as missing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void MakeDirs(const std::string& path) { fs::create_directories(path); }

void MakeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path);
}

// Compiled in, so that a test started by hand from any folder finds them.
std::string BuildDir() { return QVZIP_TEST_BUILD_DIR; }

std::string SourceDir() { return QVZIP_TEST_SOURCE_DIR; }

namespace {

// Reads until every write end of the pipe is closed, retrying when a signal interrupts, then
// closes fd, which the caller must not use again.
std::string Slurp(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fd);
  return out;
}

}  // namespace

// Runs a program to its end with its output captured. The child is forked with prepared pipes and
// input, both outputs are drained while a watchdog limits the time, and only then is the exit
// status collected.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  // Said plainly here rather than as a bare exit status of the child.
  if (access(program.c_str(), X_OK) != 0) {
    RunResult missing;
    missing.exitCode = 127;
    missing.err = "cannot start " + program + ": " + std::strerror(errno) + "\n";
    return missing;
  }
  std::string cwd = options.cwd.empty() ? fs::current_path().string() : options.cwd;
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", cwd},         {"TZ", "UTC"}, {"LC_ALL", "C"},
      {"QVZIP_HOME", cwd + "/.qvzip-home"},     {"QVZIP_ANSWERS", ""},
  };
  // The caller's entries override the defaults. The child gets this map alone and inherits nothing
  // else from the test's environment.
  for (const auto& [k, v] : options.env) env[k] = v;

  // Standard input comes from a file so that the child sees a real end.
  std::string inputPath;
  if (!options.inputFromDevNull && options.inputFile.empty()) {
    char tmpl[] = "/tmp/qvzip-stdin-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    size_t done = 0;
    while (done < options.input.size()) {
      ssize_t n = write(fd, options.input.data() + done, options.input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    inputPath = tmpl;
  }

  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  for (const auto& a : args) argvStore.push_back(a);
  std::vector<char*> argv;
  // Pointers are taken only once argvStore is complete, since a growing vector may move its
  // strings. The environment below follows the same order.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A new session has no controlling terminal, so the child cannot reach the terminal of whoever
    // runs the tests.
    setsid();
    // A named input file wins over the temporary one; with neither, input is /dev/null.
    const std::string& from = !options.inputFile.empty() ? options.inputFile : inputPath;
    int in = open(from.empty() ? "/dev/null" : from.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, its own reads would never see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);
  if (options.started) options.started(pid);

  RunResult result;
  // The two pipes are drained at the same time: a child blocked on a full error pipe would never
  // finish the output being read here.
  std::thread errReader([&] { result.err = Slurp(errPipe[0]); });
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&, pid] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, std::chrono::seconds(options.timeoutSeconds), [&] { return done; }))
      kill(pid, SIGKILL);
  });
  result.out = Slurp(outPipe[0]);
  errReader.join();
  int status = 0;
  waitpid(pid, &status, 0);
  {
    // Changing the flag under the lock keeps the watchdog from missing it between its test and its
    // wait.
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  if (!inputPath.empty()) unlink(inputPath.c_str());
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Follows the shell's convention: a child killed by the watchdog (SIGKILL, 9) reports 137.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace qvtest
