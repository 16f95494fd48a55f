// A PACK over a pack of several volumes, stopped by a signal: waiting at
// its prompt before any volume, waiting with its volumes written under
// temporary names, and while it writes. The old pack stays byte for byte
// and no file of the run is left; a SIGKILL leaves its temporary files,
// which the next PACK of the same name removes.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "tests/pack/pack_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = qvtest::ReadFile(entry.path().string());
  }
  return files;
}

// WhileDeflating: a file beyond the whole-file bound, in pieces on worker threads.
enum class Point { BeforeAnyVolume, VolumesWritten, WhileWriting, WhileDeflating };

struct InterruptCase {
  const char* name;
  int signal;
  Point point;
};

class PackInterruptTest : public ::testing::TestWithParam<InterruptCase> {
 protected:
  void SetUp() override {
    qvtest::MakeDirs(dir_ / "old");
    qvtest::WriteFile(dir_ / "old/OLD.BIN", qv::Pattern(200000, 1));
    qvtest::MakeDirs(dir_ / "src/sub");
    qvtest::WriteFile(dir_ / "src/A.TXT", "a\n");
    qvtest::WriteFile(dir_ / "src/sub/B.BIN", qv::Pattern(300000, 2));
    qvtest::MakeDirs(dir_ / "big");
    qvtest::WriteFile(dir_ / "big/BIG.BIN", qv::Pattern(8000000, 3));
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.inputFromDevNull = true;
    const qvtest::RunResult old = qvtest::RunProgram(Qvzip(), {"SIZE", "64", "STORE", "old\\*.*", "DATA.QVZ"}, options);
    ASSERT_EQ(old.exitCode, 0) << old.out << old.err;
    before_ = Snapshot(dir_.path());
    ASSERT_TRUE(before_.count("DATA.QWC")) << "the old pack has several volumes";
  }

  static std::string Qvzip() { return qvtest::BuildDir() + "/qvzip"; }

  // Runs args with its input on a FIFO that stays open, and sends signal
  // once ready() holds (or the wait runs out) and a moment more has passed.
  qvtest::RunResult Stop(const std::vector<std::string>& args, int signal, const std::function<bool()>& ready,
                         int settleMs) {
    const std::string fifo = dir_ / "answers";
    fs::remove(fifo);
    qvtest::MakeFifo(fifo);
    std::atomic<int> pid{0};
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.inputFile = fifo;
    options.timeoutSeconds = 60;
    options.started = [&](int child) { pid = child; };
    std::future<qvtest::RunResult> run =
        std::async(std::launch::async, [&] { return qvtest::RunProgram(Qvzip(), args, options); });
    std::ofstream answers(fifo);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    if (pid > 0) ::kill(pid, signal);
    const qvtest::RunResult result = run.get();
    answers.close();
    fs::remove(fifo);
    return result;
  }

  bool Pending() const { return fs::exists(dir_ / ".DATA.QVZ.QVTMP"); }

  qvtest::TempDir dir_;
  std::map<std::string, std::string> before_;
};

TEST_P(PackInterruptTest, ThePreviousPackStaysAndNothingOfTheRunIsLeft) {
  const InterruptCase& c = GetParam();
  qvtest::RunResult result;
  switch (c.point) {
    case Point::BeforeAnyVolume:
      // Nothing to wait for: it asks for a spec at once.
      result = Stop(
          {"SIZE", "64", "PACK"}, c.signal, [] { return true; }, 300);
      break;
    case Point::VolumesWritten:
      result = Stop(
          {"SIZE", "64", "PROMPT", "PACK", "src\\\\*.*", "DATA.QVZ"}, c.signal,
          [&] { return fs::exists(dir_ / ".DATA.QWB.QVTMP"); }, 300);
      break;
    case Point::WhileWriting:
      result = Stop(
          {"LZW", "PACK", "big\\*.*", "DATA.QVZ"}, c.signal, [&] { return Pending(); }, 20);
      break;
    case Point::WhileDeflating:
      qvtest::MakeDirs(dir_ / "huge");
      qvtest::WriteFile(dir_ / "huge/HUGE.BIN", qv::Pattern(48 << 20, 4));
      result = Stop(
          {"PACK", "huge\\*.*", "DATA.QVZ"}, c.signal, [&] { return Pending(); }, 100);
      break;
  }
  const std::map<std::string, std::string> after = Snapshot(dir_.path());
  if (result.exitCode == 0) {
    // The run was faster than the signal: its pack is whole and in place.
    ASSERT_TRUE(c.point == Point::WhileWriting || c.point == Point::WhileDeflating) << result.out << result.err;
    EXPECT_NE(after.at("DATA.QVZ"), before_.at("DATA.QVZ"));
  } else {
    EXPECT_EQ(result.exitCode, 128 + c.signal) << result.out << result.err;
    EXPECT_TRUE(after == before_) << "the old pack changed or a file was left\n" << result.out << result.err;
  }
  for (const auto& [name, bytes] : after) EXPECT_NE(name[0], '.') << "left " << name;
}

INSTANTIATE_TEST_SUITE_P(Signals, PackInterruptTest,
                         ::testing::Values(InterruptCase{"CtrlCAtThePrompt", SIGINT, Point::BeforeAnyVolume},
                                           InterruptCase{"CtrlCWithVolumesWritten", SIGINT, Point::VolumesWritten},
                                           InterruptCase{"CtrlCWhileWriting", SIGINT, Point::WhileWriting},
                                           InterruptCase{"TermAtThePrompt", SIGTERM, Point::BeforeAnyVolume},
                                           InterruptCase{"TermWithVolumesWritten", SIGTERM, Point::VolumesWritten},
                                           InterruptCase{"TermWhileWriting", SIGTERM, Point::WhileWriting},
                                           InterruptCase{"HangUpWithVolumesWritten", SIGHUP, Point::VolumesWritten},
                                           InterruptCase{"HangUpWhileWriting", SIGHUP, Point::WhileWriting},
                                           InterruptCase{"CtrlCWhileDeflating", SIGINT, Point::WhileDeflating},
                                           InterruptCase{"TermWhileDeflating", SIGTERM, Point::WhileDeflating},
                                           InterruptCase{"HangUpWhileDeflating", SIGHUP, Point::WhileDeflating}),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

// Killed outright, the run leaves its temporary files: hidden, never taken
// by *.*, and removed by the next PACK of the same name, which packs
// nothing here and leaves the old pack as it was.
TEST_F(PackInterruptTest, AKilledRunsLeftoversGoWithTheNextPack) {
  Stop(
      {"SIZE", "64", "PROMPT", "PACK", "src\\\\*.*", "DATA.QVZ"}, SIGKILL,
      [&] { return fs::exists(dir_ / ".DATA.QWB.QVTMP"); }, 300);
  EXPECT_TRUE(Pending());
  qvtest::RunOptions options;
  options.cwd = dir_.path();
  options.inputFromDevNull = true;
  const qvtest::RunResult listed = qvtest::RunProgram(Qvzip(), {"PACK", "*.*", "LIST.QVZ"}, options);
  EXPECT_EQ(listed.out.find("QVTMP"), std::string::npos) << listed.out;
  fs::remove(dir_ / "LIST.QVZ");
  const qvtest::RunResult next = qvtest::RunProgram(Qvzip(), {"PACK", "*.XYZ", "DATA.QVZ"}, options);
  EXPECT_NE(next.out.find("No files matching *.XYZ"), std::string::npos) << next.out;
  EXPECT_TRUE(Snapshot(dir_.path()) == before_);
}

}  // namespace

namespace {

// Killed while it renamed its volumes into place: the first is new, the
// second still under its temporary name, the old ones under their second
// names. The next PACK of the name puts the old pack back whole.
TEST_F(PackInterruptTest, AKilledRenameIsRolledBackByTheNextPack) {
  const std::string dir = dir_.path();
  fs::create_hard_link(dir + "/DATA.QVZ", dir + "/.DATA.QVZ.QVOLD");
  fs::create_hard_link(dir + "/DATA.QWA", dir + "/.DATA.QWA.QVOLD");
  qvtest::WriteFile(dir + "/.DATA.QVZ.QVTMP", "new first volume");
  fs::rename(dir + "/.DATA.QVZ.QVTMP", dir + "/DATA.QVZ");
  qvtest::WriteFile(dir + "/.DATA.QWA.QVTMP", "new second volume");
  qvtest::RunOptions options;
  options.cwd = dir;
  options.inputFromDevNull = true;
  const qvtest::RunResult next = qvtest::RunProgram(Qvzip(), {"PACK", "*.XYZ", "DATA.QVZ"}, options);
  EXPECT_NE(next.out.find("No files matching *.XYZ"), std::string::npos) << next.out;
  EXPECT_TRUE(Snapshot(dir) == before_) << "the old pack did not come back whole, or a leftover stayed";
}

}  // namespace
