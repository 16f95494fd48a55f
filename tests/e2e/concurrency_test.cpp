// Two qvzip processes packing into one pack file. The first holds its pack
// (under its temporary name) open while it waits at the PROMPT for more specs (its input is a FIFO the
// test writes to when it chooses); the second, started meanwhile, must get
// the sharing violation, say so, and leave the first one's pack alone,
// which then reads back whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Qvzip() { return qvtest::BuildDir() + "/qvzip"; }

std::string Bytes(size_t size, unsigned seed) {
  std::string out(size, '\0');
  unsigned x = seed;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 26);
  }
  return out;
}

TEST(ConcurrencyTest, ASecondPackerOfTheSamePackFileGetsTheSharingViolationAndTheFirstPackStaysWhole) {
  qvtest::TempDir dir;
  qvtest::MakeDirs(dir / "src");
  const std::map<std::string, std::string> files = {
      {"A.TXT", Bytes(30000, 1)}, {"B.TXT", Bytes(50000, 2)}, {"C.TXT", "c\n"}};
  for (const auto& [name, bytes] : files) qvtest::WriteFile(dir / ("src/" + name), bytes);
  qvtest::WriteFile(dir / "OTHER.TXT", Bytes(40000, 3));
  const std::string fifo = dir / "answers";
  qvtest::MakeFifo(fifo);

  qvtest::RunOptions first;
  first.cwd = dir.path();
  first.inputFile = fifo;
  first.timeoutSeconds = 30;
  std::future<qvtest::RunResult> firstRun = std::async(std::launch::async, [&] {
    return qvtest::RunProgram(Qvzip(), {"PROMPT", "PACK", "src/*.TXT", "DATA.QVZ"}, first);
  });
  std::ofstream answers(fifo);  // opens once the first packer reads its input
  ASSERT_TRUE(answers.is_open());
  // The pack is written under its temporary name until it is whole.
  const std::string pending = dir / ".DATA.QVZ.QVTMP";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(pending) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!fs::exists(pending)) {
    answers.close();
    const qvtest::RunResult stuck = firstRun.get();
    FAIL() << "no pack file from the first packer: " << stuck.exitCode << "\n" << stuck.out << stuck.err;
  }
  // The first packer now waits for a spec with its pack open.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string packWhileHeld = qvtest::ReadFile(pending);

  qvtest::RunOptions second;
  second.cwd = dir.path();
  second.timeoutSeconds = 30;
  const qvtest::RunResult other = qvtest::RunProgram(Qvzip(), {"PACK", "OTHER.TXT", "DATA.QVZ"}, second);
  // A first volume that cannot be made is a message, not an end: the run
  // goes on, packs nothing and counts nothing.
  EXPECT_NE(other.out.find("The file is in use by another process DATA.QVZ\n"), std::string::npos)
      << other.out << other.err;
  EXPECT_EQ(other.out.find("files processed"), std::string::npos) << other.out;
  EXPECT_EQ(other.out.find("Packing"), std::string::npos) << other.out;
  EXPECT_EQ(qvtest::ReadFile(pending), packWhileHeld) << "the second packer wrote into the pack";
  EXPECT_FALSE(fs::exists(dir / "DATA.QVZ")) << "a pack in place before it was whole";

  answers << "\n";  // no more specs: the first packer ends
  answers.close();
  const qvtest::RunResult packed = firstRun.get();
  EXPECT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  EXPECT_NE(packed.out.find("3 files processed"), std::string::npos) << packed.out;

  qvtest::MakeDirs(dir / "check");
  const qvtest::RunResult back = qvtest::RunProgram(Qvzip(), {"UNPACK", "DATA.QVZ", "*.*", "check/"}, second);
  EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_NE(back.out.find("3 files found"), std::string::npos) << back.out;
  for (const auto& [name, bytes] : files) EXPECT_EQ(qvtest::ReadFile(dir / ("check/" + name)), bytes) << name;
  EXPECT_FALSE(fs::exists(dir / "check/OTHER.TXT"));
}

}  // namespace
