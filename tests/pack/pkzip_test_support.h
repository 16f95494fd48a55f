// What the PKZIP tests share: a fresh working folder that is the current
// directory, archives made by the machine's own zip and Python zipfile,
// unzip's output of the same archive to compare with, error boxes and
// console lines caught as they appear.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/listing_format.h"
#include "pack/pkzip_password.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/host_calls.h"
#include "platform/message_box.h"
#include "shell/console.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace pkziptest {

namespace fs = std::filesystem;

// One member for MakePythonZip: its name as stored, its bytes and method
// (0 stored, 8 deflated, as zipfile numbers them).
struct Member {
  std::string name;
  std::string data;
  int method = 8;
};

// Text that deflates well, different for every seed.
inline std::string Text(size_t size, unsigned seed = 1) {
  std::string out;
  unsigned x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out += "line " + std::to_string(x % 1000) + " of member " + std::to_string(seed) + "\n";
  }
  out.resize(size);
  return out;
}

// Bytes that do not deflate.
inline std::string Noise(size_t size, unsigned seed = 7) {
  std::string out(size, '\0');
  unsigned x = seed;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

class PkzipFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    work_ = dir_ / "work";
    src_ = dir_ / "src";
    qvtest::MakeDirs(work_);
    qvtest::MakeDirs(src_);
    fs::current_path(work_);
    qvtest::ResetAllLayers();
    qv::BoxState.seam = [this](const std::string& caption, const std::string& text, qv::BoxButtons) {
      boxes.push_back(caption + " | " + text);
      return std::optional<qv::BoxAnswer>(qv::BoxAnswer::Ok);
    };
    // Nobody answers a password prompt here, and no password file is named.
    qv::PkzipPassword.terminalPath.clear();
    unsetenv(qv::kPasswordFileVariable);
    consoleFile_ = std::tmpfile();
    qv::Console.output = consoleFile_;
    qv::Clock.timeZone = "UTC0";
    qv::ListingFormat.loaded = true;
    qv::ListingFormat.regional = qv::RegionalSettings{};
  }

  void TearDown() override {
    qvtest::ResetAllLayers();
    std::fclose(consoleFile_);
    fs::current_path(oldCwd_);
  }

  // The console lines written so far.
  std::vector<std::string> ConsoleLines() {
    qv::ConsoleFlush();
    std::fflush(consoleFile_);
    std::rewind(consoleFile_);
    std::vector<std::string> lines;
    std::string line;
    int c;
    while ((c = std::fgetc(consoleFile_)) != EOF) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    return lines;
  }

  // Runs a machine tool in the working folder; the test fails unless it succeeds.
  qvtest::RunResult Tool(const std::string& program, const std::vector<std::string>& args) {
    qvtest::RunOptions options;
    options.cwd = work_.string();
    options.inputFromDevNull = true;
    qvtest::RunResult result = qvtest::RunProgram(program, args, options);
    EXPECT_EQ(result.exitCode, 0) << program << " failed: " << result.err;
    return result;
  }

  // Writes files below the working folder (for zip to pick up).
  void Files(const std::map<std::string, std::string>& files) {
    for (const auto& [name, data] : files) {
      fs::path path = work_ / name;
      qvtest::MakeDirs(path.parent_path().string());
      qvtest::WriteFile(path.string(), data);
    }
  }

  // An archive by Python's zipfile, every member dated 15 January 2018 10:30:00.
  void MakePythonZip(const std::string& archive, const std::vector<Member>& members) {
    std::vector<std::string> args = {"-c",
                                     "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "    for i in range(2, len(sys.argv), 3):\n"
                                     "        info = zipfile.ZipInfo(sys.argv[i], (2018, 1, 15, 10, 30, 0))\n"
                                     "        info.compress_type = int(sys.argv[i + 2])\n"
                                     "        z.writestr(info, open(sys.argv[i + 1], 'rb').read())\n",
                                     archive};
    int n = 0;
    for (const Member& m : members) {
      std::string path = (src_ / ("m" + std::to_string(n++))).string();
      qvtest::WriteFile(path, m.data);
      args.push_back(m.name);
      args.push_back(path);
      args.push_back(std::to_string(m.method));
    }
    Tool("/usr/bin/python3", args);
  }

  // Every regular file below folder, by its path relative to it ("/"
  // separators), except those named in skip.
  static std::map<std::string, std::string> Tree(const fs::path& folder, const std::vector<std::string>& skip = {}) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), folder).generic_string();
      if (std::find(skip.begin(), skip.end(), rel) != skip.end()) continue;
      files[rel] = qvtest::ReadFile(e.path().string());
    }
    return files;
  }

  // What unzip makes of the archive (in a folder of its own).
  std::map<std::string, std::string> Unzipped(const std::string& archive) {
    fs::path out = dir_ / ("unzip-" + std::to_string(unzipRuns_++));
    qvtest::MakeDirs(out.string());
    qvtest::RunOptions options;
    options.cwd = work_.string();
    options.inputFromDevNull = true;
    qvtest::RunProgram("/usr/bin/unzip", {"-o", "-q", archive, "-d", out.string()}, options);
    return Tree(out);
  }

  // The archive's bytes, to patch.
  std::string ArchiveBytes(const std::string& archive) { return qvtest::ReadFile((work_ / archive).string()); }
  void WriteArchive(const std::string& archive, const std::string& bytes) {
    qvtest::WriteFile((work_ / archive).string(), bytes);
  }

  qvtest::TempDir dir_;
  fs::path root_ = dir_.path();
  fs::path work_;
  fs::path src_;
  std::vector<std::string> boxes;

 private:
  fs::path oldCwd_;
  std::FILE* consoleFile_ = nullptr;
  int unzipRuns_ = 0;
};

// Offsets of the local headers of an archive, in file order.
inline std::vector<size_t> LocalHeaders(const std::string& bytes) {
  std::vector<size_t> at;
  for (size_t p = bytes.find("PK\x03\x04"); p != std::string::npos; p = bytes.find("PK\x03\x04", p + 4))
    at.push_back(p);
  return at;
}

inline uint32_t Le(const std::string& bytes, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// Where a member's data starts, from its local header.
inline size_t DataStart(const std::string& bytes, size_t header) {
  return header + 30 + Le(bytes, header + 26, 2) + Le(bytes, header + 28, 2);
}

}  // namespace pkziptest
