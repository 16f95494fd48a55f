// Failing disks: PACK (each method, over several volumes) and UNPACK of a
// small tree run again and again, with the n-th host call of one kind
// failing with ENOSPC (once, and from then on), then with EIO. Whatever
// fails, the run either ends as a clean run does, or says so: an exit
// code, the error report, a message or a box; a file missing or short in
// the result is named by a message of its own before the count line;
// QV.INI is the old file or the new one, never half of it. Every call of
// a clean run is failed in turn while a kind has few; past 24 they are
// sampled unless QVZIP_FAULT_SWEEP=full asks for every one;
// QVZIP_FAULT_SHOW=1 prints how each run ended.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/pack/unpack_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCallNames[] = {"open",      "read",  "write",  "close",   "rename",
                                      "mkdir",     "rmdir", "unlink", "statvfs", "utimensat",
                                      "ftruncate", "chmod", "flock",  "fstat",   "opendir"};
static_assert(std::size(kCallNames) == static_cast<size_t>(HostCall::Count));

// The tree packed: text, data over several blocks, an empty file, settings.
const std::map<std::string, std::string>& Tree() {
  static const std::map<std::string, std::string> tree = {
      {"A.TXT", std::string(3000, 'a') + "end of a\n"},
      {"B.BIN", Pattern(21000, 7)},
      {"EMPTY.TXT", ""},
      {"SETUP.INI", "[QUORVANE]\nPRINTER=LaserJet\nPAPER=A4\n"},
  };
  return tree;
}

const char kIniBefore[] = "; shared settings\n[QUORVANE]\nPAPER=Letter\n\n[OTHER]\nKEEP=1\n";

struct Outcome {
  int code = 0;                                                       // exit status as RunGuarded gives it
  std::string output;                                                 // console and log lines
  std::string report;                                                 // the error report, if any
  std::array<int64_t, static_cast<size_t>(HostCall::Count)> calls{};  // host calls made
};

struct Figures {
  int64_t runs = 0;
  int64_t points = 0;     // distinct (call, n) pairs failed
  int64_t cleanEnds = 0;  // runs that ended as a clean run
  int64_t reported = 0;   // runs that said what failed
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// The n to fail for a call made `count` times in a clean run: every one, or
// the first few, the last few and an even spread between.
std::vector<int64_t> Sample(int64_t count, bool full) {
  std::vector<int64_t> picks;
  if (full || count <= 24) {
    for (int64_t n = 1; n <= count; ++n) picks.push_back(n);
    return picks;
  }
  std::set<int64_t> chosen;
  for (int64_t n = 1; n <= 6; ++n) chosen.insert(n);
  for (int64_t n = count - 5; n <= count; ++n) chosen.insert(n);
  for (int64_t i = 1; i < 12; ++i) chosen.insert(count * i / 12);
  return {chosen.begin(), chosen.end()};
}

class FaultInjectionTest : public UnpackFixture {
 protected:
  void SetUp() override {
    UnpackFixture::SetUp();
    full_ = std::getenv("QVZIP_FAULT_SWEEP") && std::string(std::getenv("QVZIP_FAULT_SWEEP")) == "full";
    qvtest::MakeDirs(Path("src"));
    for (const auto& [name, bytes] : Tree()) qvtest::WriteFile(Path("src/" + name), bytes);
    qvtest::MakeDirs(Path("out"));
    qvtest::MakeDirs(Path("x"));
    qvtest::MakeDirs(Path("pack"));
    qvtest::WriteFile(Path("QV.INI"), kIniBefore);
    setenv("QUORVANE", ProgramPath("QV.INI").c_str(), 1);
    ErrorReport.target = [](const std::string& text) { capturedReport += text; };
  }

  void TearDown() override {
    ErrorReport.target = nullptr;
    UnpackFixture::TearDown();
  }

  // Everything a command leaves behind in this process, as between two runs;
  // not the whole shell: the console and the boxes are captured through it.
  void FreshRun() {
    HostCallsReset();
    qvtest::ResetPackLayers();
    ResetRunState();
    ResetSharedConfig();
    CloseLog();
    Reader = LineReader{};
    boxes_.clear();
    answers_.clear();
    capturedReport.clear();
  }

  // One command as the shell runs it: the run state of a command line with
  // SIZE and ATLEAST, the arguments on the current line; arm plans a fault
  // once the command's own calls are being counted.
  Outcome Run(
      bool pack, int32_t method, const std::string& arguments, const std::function<void()>& arm = [] {},
      bool iniOption = false) {
    FreshRun();
    qv::Run.sizeLimit = 9000;
    qv::Run.atLeastSize = 1000;
    qv::Run.iniUpdates = iniOption;
    StartLineReader(arguments);
    const size_t before = Output().size();
    Outcome outcome;
    arm();
    outcome.code = RunGuarded([&] {
      if (pack) {
        PackFiles(method);
      } else {
        qv::Unpack(false);
      }
    });
    std::copy(std::begin(hostCallState.calls), std::end(hostCallState.calls), outcome.calls.begin());
    HostCallsReset();
    qvtest::ResetPackLayers();
    CloseLog();
    outcome.output = Output().substr(before);
    outcome.report = capturedReport;
    return outcome;
  }

  static void Clear(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::error_code error;
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
      fs::remove_all(entry.path(), error);
    }
  }

  // The files of the tree that do not come back whole from a pack in out/
  // (unpacked with no fault into a folder of their own).
  std::set<std::string> LostFromPack() {
    const std::string verify = Path("verify");
    fs::remove_all(verify);
    qvtest::MakeDirs(verify);
    Outcome outcome = Run(false, 0, "out\\DATA.QVZ *.* verify\\");
    std::set<std::string> lost;
    for (const auto& [name, bytes] : Tree()) {
      const std::string path = verify + "/" + name;
      if (!qvtest::FileExists(path) || qvtest::ReadFile(path) != bytes) lost.insert(name);
    }
    (void)outcome;
    return lost;
  }

  std::set<std::string> LostFromUnpack() {
    std::set<std::string> lost;
    for (const auto& [name, bytes] : Tree()) {
      if (name == "SETUP.INI") continue;  // packed as settings
      const std::string path = Path("x/" + name);
      if (!qvtest::FileExists(path) || qvtest::ReadFile(path) != bytes) lost.insert(name);
    }
    return lost;
  }

  // Lines a clean run writes: everything else is a message about a failure.
  static bool Ordinary(const std::string& line) {
    for (const char* head : {"Packing ", "Creating ", "Reading ", "Updating ", "Set ", "Registry say "}) {
      if (StartsWith(line, head)) return true;
    }
    if (line.empty()) return true;
    // Listing lines: "\PATH\NAME dd/mm/yyyy hh:mm size".
    return line[0] == '\\' && line.find('/') != std::string::npos;
  }

  // QV.INI is the old file with none, some or all of the settings in it,
  // each line whole; no temporary file is left beside it.
  void ExpectIniWhole(const std::string& where) {
    const std::string ini = qvtest::ReadFile(Path("QV.INI"));
    std::set<std::string> allowed;
    for (const std::string& line : Lines(kIniBefore)) allowed.insert(line);
    allowed.insert("PRINTER=LaserJet");
    allowed.insert("PAPER=A4");
    std::vector<std::string> lines = Lines(ini);
    for (const std::string& line : lines) EXPECT_TRUE(allowed.count(line)) << where << ": QV.INI line " << line;
    for (const char* kept : {"; shared settings", "[QUORVANE]", "[OTHER]", "KEEP=1"}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), kept), lines.end()) << where << ": QV.INI lost " << kept;
    }
    EXPECT_TRUE(ini.back() == '\n') << where << ": QV.INI cut short";
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().filename().string().find("QV.INI."), std::string::npos)
          << where << ": left " << entry.path();
    }
  }

  // The run ended as a clean run does, or said that it did not, naming
  // every file it lost before its count line.
  void Judge(const Outcome& outcome, const std::set<std::string>& lost, const std::string& countLine,
             const std::string& where) {
    std::vector<std::string> lines = Lines(outcome.output);
    auto count = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& l) { return l.find(countLine) != std::string::npos; });
    std::vector<std::string> messages;
    for (auto at = lines.begin(); at != count; ++at) {
      if (!Ordinary(*at) && at->find(countLine) == std::string::npos) messages.push_back(UpperAscii(*at));
    }
    const bool said = outcome.code != 0 || !outcome.report.empty() || !messages.empty() || !boxes_.empty();
    ++figures_.runs;
    if (lost.empty() && outcome.code == 0 && outcome.report.empty() && count != lines.end()) ++figures_.cleanEnds;
    if (said) ++figures_.reported;
    if (!lost.empty()) {
      EXPECT_TRUE(said) << where << ": lost " << *lost.begin() << " without a word\n" << outcome.output;
    }
    if (count == lines.end()) {
      EXPECT_TRUE(said) << where << ": ended without its count line and without a word\n" << outcome.output;
      return;
    }
    // Counted as done: every lost file was named before the count.
    for (const std::string& name : lost) {
      const bool named = std::any_of(messages.begin(), messages.end(),
                                     [&](const std::string& m) { return m.find(name) != std::string::npos; });
      EXPECT_TRUE(named || outcome.code != 0 || !outcome.report.empty())
          << where << ": " << name << " lost but not named before \"" << *count << "\"\n"
          << outcome.output;
    }
  }

  // Runs `attempt` once clean to count the calls, then once per sampled
  // call and error; `check` judges each faulted run.
  template <typename Attempt, typename Check>
  void Sweep(const std::string& what, Attempt attempt, Check check) {
    const Outcome clean = attempt([] {});
    ASSERT_EQ(clean.code, 0) << what << clean.output << clean.report;
    check(clean, what + ": no fault");
    ASSERT_FALSE(::testing::Test::HasFailure());
    for (size_t k = 0; k < clean.calls.size(); ++k) {
      for (int64_t n : Sample(clean.calls[k], full_)) {
        ++figures_.points;
        // A full disk once and for good, an I/O error once.
        for (auto [error, onwards] : {std::pair{ENOSPC, false}, std::pair{ENOSPC, true}, std::pair{EIO, false}}) {
          const std::string where = what + ": " + kCallNames[k] + " #" + std::to_string(n) + " fails with " +
                                    (error == ENOSPC ? "ENOSPC" : "EIO") + (onwards ? " onwards" : "");
          Outcome outcome = attempt([&] { HostFailCall(static_cast<HostCall>(k), n, error, onwards); });
          check(outcome, where);
          if (show_) {
            std::vector<std::string> lines = Lines(outcome.output);
            std::printf("%s: exit %d, %s%s\n", where.c_str(), outcome.code,
                        lines.empty() ? "no output" : ("\"" + lines.back() + "\"").c_str(),
                        outcome.report.empty() ? "" : ", error report");
          }
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
    std::printf("%s: %lld injection points, %lld runs, %lld ended clean, %lld said what failed\n", what.c_str(),
                static_cast<long long>(figures_.points), static_cast<long long>(figures_.runs),
                static_cast<long long>(figures_.cleanEnds), static_cast<long long>(figures_.reported));
  }

  static std::string capturedReport;
  bool full_ = false;
  bool show_ = std::getenv("QVZIP_FAULT_SHOW") != nullptr;  // a line per run, to read the outcomes
  Figures figures_;
};

std::string FaultInjectionTest::capturedReport;

// PACK into out\DATA.QVZ and its further volumes, by method: every file
// of the tree comes back whole from what was written, or the run said it
// would not.
class PackFaultTest : public FaultInjectionTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PackFaultTest, EveryFailedCallEndsCleanOrIsReported) {
  const int32_t method = GetParam();
  Sweep(
      "PACK method " + std::to_string(method),
      [&](const std::function<void()>& arm) {
        Clear(Path("out"));
        return Run(true, method, "src\\*.* out\\DATA.QVZ", arm);
      },
      [&](const Outcome& outcome, const std::string& where) {
        const std::set<std::string> lost = LostFromPack();
        if (where.find("no fault") != std::string::npos) {
          ASSERT_TRUE(lost.empty()) << where << outcome.output;
          ASSERT_TRUE(qvtest::FileExists(Path("out/DATA.QWA"))) << "one volume only";
        }
        Judge(outcome, lost, "files processed", where);
      });
}

INSTANTIATE_TEST_SUITE_P(Methods, PackFaultTest, ::testing::Values(kMethodStored, kMethodLzw, kMethodDeflate));

// Every file of a folder by name, hidden ones too.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = qvtest::ReadFile(entry.path().string());
  }
  return files;
}

// PACK over a pack of several volumes made of other files: a run that
// fails in any way leaves every old volume as it was and no file of its
// own; a run that ends clean leaves the new pack whole. Only a failing
// removal may leave a temporary file (the next PACK removes it), and only
// renames that fail from some point on may leave old volumes under their
// second name (".DATA.QWA.QVOLD"), which the run reports.
class PreviousPackFaultTest : public FaultInjectionTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PreviousPackFaultTest, AFailedPackLeavesThePreviousPackAsItWas) {
  const int32_t method = GetParam();
  qvtest::MakeDirs(Path("old"));
  qvtest::WriteFile(Path("old/OLD.BIN"), Pattern(30000, 11));
  Clear(Path("out"));
  const Outcome old = Run(true, kMethodStored, "old\\*.* out\\DATA.QVZ");
  ASSERT_EQ(old.code, 0) << old.output;
  const std::map<std::string, std::string> before = Snapshot(Path("out"));
  ASSERT_GE(before.size(), 3u) << "the old pack has several volumes";
  Sweep(
      "PACK over a pack, method " + std::to_string(method),
      [&](const std::function<void()>& arm) {
        Clear(Path("out"));
        for (const auto& [name, bytes] : before) qvtest::WriteFile(Path("out/" + name), bytes);
        return Run(true, method, "src\\*.* out\\DATA.QVZ", arm);
      },
      [&](const Outcome& outcome, const std::string& where) {
        const std::map<std::string, std::string> after = Snapshot(Path("out"));
        const bool removalFailed = where.find("unlink") != std::string::npos;
        const bool renamesFailed =
            where.find("rename") != std::string::npos && where.find("onwards") != std::string::npos;
        for (const auto& [name, bytes] : after) {
          if (name.find(".QVTMP") != std::string::npos) {
            EXPECT_TRUE(removalFailed) << where << ": left " << name;
          }
          if (name.find(".QVOLD") != std::string::npos) {
            EXPECT_TRUE(removalFailed || renamesFailed) << where << ": left " << name;
          }
        }
        const bool whole =
            outcome.code == 0 && outcome.report.empty() && outcome.output.find("files processed") != std::string::npos;
        if (whole) {
          Judge(outcome, LostFromPack(), "files processed", where);
          return;
        }
        for (const auto& [name, bytes] : before) {
          const auto kept = after.find(name);
          const auto aside = after.find("." + name + ".QVOLD");
          const bool same = kept != after.end() && kept->second == bytes;
          EXPECT_TRUE(same || (renamesFailed && aside != after.end() && aside->second == bytes))
              << where << ": old " << name << " changed\n"
              << outcome.output << outcome.report;
        }
        for (const auto& [name, bytes] : after) {
          EXPECT_TRUE(before.count(name) || name[0] == '.') << where << ": new " << name << " beside the old pack";
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Methods, PreviousPackFaultTest, ::testing::Values(kMethodStored, kMethodDeflate));

// UNPACK of packs over several volumes, with settings for QV.INI: every
// file comes back whole, or the run said it would not; QV.INI stays whole.
class UnpackFaultTest : public FaultInjectionTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UnpackFaultTest, EveryFailedCallEndsCleanOrIsReported) {
  const int32_t method = GetParam();
  Outcome packed = Run(
      true, method, "src\\*.* pack\\DATA.QVZ", [] {}, true);
  ASSERT_EQ(packed.code, 0) << packed.output;
  Sweep(
      "UNPACK method " + std::to_string(method),
      [&](const std::function<void()>& arm) {
        Clear(Path("x"));
        qvtest::WriteFile(Path("QV.INI"), kIniBefore);
        return Run(false, method, "pack\\DATA.QVZ *.* x\\", arm);
      },
      [&](const Outcome& outcome, const std::string& where) {
        ExpectIniWhole(where);
        Judge(outcome, LostFromUnpack(), "files found", where);
      });
}

INSTANTIATE_TEST_SUITE_P(Methods, UnpackFaultTest, ::testing::Values(kMethodStored, kMethodLzw, kMethodDeflate));

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// One output file's descriptor, whose close, time or mode change fails.
struct FinishFault {
  std::string suffix;  // the end of its host path: "/x/B.BIN"
  HostCall call = HostCall::Close;
  int fd = -1;
  HostCallTable real{};
};
FinishFault finishFault;

bool Failing(int fd, HostCall call) {
  if (fd < 0 || fd != finishFault.fd || call != finishFault.call) return false;
  errno = EIO;
  return true;
}

int FinishOpen(int dirfd, const char* path, int flags, unsigned mode) {
  const int fd = finishFault.real.open(dirfd, path, flags, mode);
  if (fd < 0 || (flags & O_ACCMODE) == O_RDONLY) return fd;
  std::error_code error;
  const std::string host = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
  const std::string& suffix = finishFault.suffix;
  if (host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0)
    finishFault.fd = fd;
  return fd;
}

int FinishClose(int fd) {
  const bool fail = Failing(fd, HostCall::Close);
  if (fd == finishFault.fd) finishFault.fd = -1;
  finishFault.real.close(fd);
  return fail ? -1 : 0;
}

int FinishTime(int dirfd, const char* path, const struct timespec times[2], int flags) {
  if (path == nullptr && Failing(dirfd, HostCall::Utimensat)) return -1;
  return finishFault.real.utimensat(dirfd, path, times, flags);
}

int FinishMode(int fd, const char* path, unsigned mode) {
  if (path == nullptr && Failing(fd, HostCall::Chmod)) return -1;
  return finishFault.real.chmod(fd, path, mode);
}

void InstallFinishFault(const std::string& suffix, HostCall call) {
  finishFault = FinishFault{suffix, call, -1, HostCallDefaults()};
  HostCallTable& table = hostCallState.table;
  table.open = FinishOpen;
  table.close = FinishClose;
  table.utimensat = FinishTime;
  table.chmod = FinishMode;
}

// A file whose close, time or attributes fail once its data is written may
// have lost it: UNPACK of a pack and of a PKZIP archive names the file, and
// says nothing of it when nothing fails. B.BIN is read-only, so both give it
// a mode.
TEST_F(FaultInjectionTest, AnOutputFileWhoseEndFailsIsNamed) {
  fs::permissions(Path("src/B.BIN"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(Run(true, kMethodDeflate, "src\\*.* pack\\DATA.QVZ").code, 0);
  const qvtest::RunResult zipped =
      qvtest::RunProgram("/usr/bin/python3", {"-c",
                                              "import sys, zipfile\n"
                                              "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                              "    info = zipfile.ZipInfo('B.BIN', (2018, 1, 15, 10, 30, 0))\n"
                                              "    info.create_system, info.external_attr = 3, 0o100444 << 16\n"
                                              "    z.writestr(info, open(sys.argv[2], 'rb').read())\n",
                                              Path("pack/X.ZIP"), Path("src/B.BIN")});
  ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
  auto namesIt = [&](const Outcome& outcome) {
    for (const std::string& line : Lines(outcome.output)) {
      if (!Ordinary(line) && Contains(line, "B.BIN")) return true;
    }
    return std::any_of(boxes_.begin(), boxes_.end(), [](const std::string& box) { return Contains(box, "B.BIN"); });
  };
  for (const char* archive : {"pack\\DATA.QVZ", "pack\\X.ZIP"}) {
    const std::string arguments = std::string(archive) + " *.* x\\";
    Clear(Path("x"));
    const Outcome clean = Run(false, 0, arguments);
    EXPECT_EQ(clean.code, 0) << archive;
    EXPECT_FALSE(namesIt(clean)) << archive << "\n" << clean.output;
    for (const HostCall call : {HostCall::Close, HostCall::Utimensat, HostCall::Chmod}) {
      const std::string where = std::string(archive) + ", " + kCallNames[static_cast<int>(call)] + " fails";
      Clear(Path("x"));
      const Outcome outcome = Run(false, 0, arguments, [&] { InstallFinishFault("/x/B.BIN", call); });
      EXPECT_TRUE(namesIt(outcome)) << where << "\n" << outcome.output;
      EXPECT_EQ(finishFault.fd, -1) << where << ": the file was not closed";
    }
  }
}

// A folder that cannot be listed selects nothing, and says so; PACK then
// makes no pack.
TEST_F(FaultInjectionTest, AFolderThatCannotBeListedIsAMissingSpec) {
  Outcome outcome =
      Run(true, kMethodDeflate, "src\\*.* out\\DATA.QVZ", [] { HostFailCall(HostCall::OpenDir, 1, EACCES, true); });
  EXPECT_EQ(outcome.code, 0);
  EXPECT_TRUE(Contains(outcome.output, "No files matching src\\*.*\n")) << outcome.output;
  EXPECT_FALSE(Contains(outcome.output, "Packing ")) << outcome.output;
  EXPECT_FALSE(qvtest::FileExists(Path("out/DATA.QVZ")));
}

// The registry and QV.INI, written while the n-th host call of a kind
// fails: the file is the old one or the new one, the write says which, and
// no temporary file is left beside it.
TEST_F(FaultInjectionTest, SettingsFilesAreOldOrNewWhateverCallFails) {
  struct SettingsWrite {
    std::string file;  // host path
    std::string old;
    std::function<bool()> write;
  };
  const std::vector<SettingsWrite> writes = {
      {Path("home/registry.reg"),
       "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\QUORVANE]\n\"QUORVANE\"=\"C:\\\\OLD\\\\QV.INI\"\n",
       [] {
         return PlatformRegistryWrite(RegistryRoot::CurrentUser, "SOFTWARE\\QUORVANE", "QUORVANE", "C:\\NEW\\QV.INI");
       }},
      {Path("QV.INI"), kIniBefore,
       [this] { return PlatformPrivateProfileWrite("QUORVANE", "PAPER", std::string("A4"), ProgramPath("QV.INI")); }},
  };
  int64_t points = 0;
  for (const SettingsWrite& w : writes) {
    const fs::path folder = fs::path(w.file).parent_path();
    auto leftovers = [&] {
      size_t n = 0;
      for (const auto& entry : fs::directory_iterator(folder))
        n += entry.path().string().find(".tmp") != std::string::npos;
      return n;
    };
    qvtest::WriteFile(w.file, w.old);
    HostCallsReset();
    ASSERT_TRUE(w.write()) << w.file;
    std::array<int64_t, static_cast<size_t>(HostCall::Count)> counts{};
    std::copy(std::begin(hostCallState.calls), std::end(hostCallState.calls), counts.begin());
    const std::string fresh = qvtest::ReadFile(w.file);
    ASSERT_NE(fresh, w.old);
    for (size_t k = 0; k < counts.size(); ++k) {
      for (int64_t n = 1; n <= counts[k]; ++n) {
        ++points;
        for (int error : {ENOSPC, EIO}) {
          qvtest::WriteFile(w.file, w.old);
          HostCallsReset();
          HostFailCall(static_cast<HostCall>(k), n, error);
          const bool ok = w.write();
          HostCallsReset();
          const std::string now = qvtest::ReadFile(w.file);
          const std::string where =
              w.file + ": " + kCallNames[k] + " #" + std::to_string(n) + " errno " + std::to_string(error);
          EXPECT_EQ(now, ok ? fresh : w.old) << where;
          EXPECT_EQ(leftovers(), 0u) << where;
        }
      }
    }
  }
  std::printf("settings files: %lld injection points\n", static_cast<long long>(points));
}

}  // namespace
}  // namespace qv
