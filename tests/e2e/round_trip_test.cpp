// Random trees packed by qvzip with each method, with and without SIZE
// volumes, and unpacked with MD UNPACK ... * \\*.* back into the folders
// they came from: every file comes back under its key (its name cut at 31
// characters, upper case) with its bytes, its last-write time to the second
// and its read-only attribute, and nothing else comes back.
//
// 30 seeds by default; QVZIP_ROUND_TRIP_SEEDS asks for more (or fewer), and
// QVZIP_ROUND_TRIP_FIRST_SEED starts elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// The name a file comes back under: its key (the first 31 characters, without
// surrounding blanks, upper case), less the trailing dots and blanks that no
// file name keeps.
std::string KeyName(const std::string& name) {
  std::string key = qv::UpperAscii(name.substr(0, 31));
  key.erase(0, key.find_first_not_of(' '));
  while (!key.empty() && (key.back() == ' ' || key.back() == '.')) key.pop_back();
  return key;
}

struct TreeFile {
  fs::path path;  // below the tree's root
  std::string bytes;
  int64_t seconds = 0;  // last-write time, Unix seconds
  bool readOnly = false;
};

class TreeMaker {
 public:
  explicit TreeMaker(uint32_t seed) : rng_(seed) {}

  // Folders and files below root; returns the files.
  std::vector<TreeFile> Make(const fs::path& root, std::vector<fs::path>& folders) {
    folders = {fs::path()};
    const int folderCount = Uniform(0, 5);
    for (int i = 0; i < folderCount; ++i) {
      const fs::path parent = folders[static_cast<size_t>(Uniform(0, static_cast<int>(folders.size()) - 1))];
      if (std::distance(parent.begin(), parent.end()) >= 3) continue;
      const std::string name = FreshName(parent, false);
      if (!name.empty()) folders.push_back(parent / name);
    }
    for (const fs::path& folder : folders) fs::create_directories(root / folder);

    std::vector<TreeFile> files;
    const int fileCount = Uniform(1, 14);
    bool big = Uniform(0, 3) == 0;
    for (int i = 0; i < fileCount; ++i) {
      const fs::path& folder = folders[static_cast<size_t>(Uniform(0, static_cast<int>(folders.size()) - 1))];
      const std::string name = FreshName(folder, true);
      if (name.empty()) continue;
      TreeFile file;
      file.path = folder / name;
      size_t size;
      switch (Uniform(0, 9)) {
        case 0: size = 0; break;
        case 1:
        case 2: size = static_cast<size_t>(Uniform(1, 16)); break;
        case 3: size = static_cast<size_t>(Uniform(300000, 900000)); break;
        default: size = static_cast<size_t>(Uniform(17, 40000)); break;
      }
      if (big) {
        size = static_cast<size_t>(Uniform(1500000, 3500000));
        big = false;
      }
      file.bytes = Uniform(0, 1) ? Text(size) : Binary(size);
      file.seconds = Uniform(315532800, 2082758399);  // 1980 to 2035
      file.readOnly = Uniform(0, 4) == 0;
      qvtest::WriteFile((root / file.path).string(), file.bytes);
      fs::last_write_time(root / file.path, std::chrono::file_clock::from_sys(
                                                std::chrono::sys_seconds(std::chrono::seconds(file.seconds))));
      if (file.readOnly) {
        fs::permissions(root / file.path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
      }
      files.push_back(file);
    }
    return files;
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  // A name unused in the folder (ignoring case, also as a key); empty after
  // too many tries.
  std::string FreshName(const fs::path& folder, bool withExtension) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_ +~()!#&@,=";
    std::set<std::string>& used = used_[folder.string()];
    for (int attempt = 0; attempt < 50; ++attempt) {
      const int length = Uniform(0, 5) == 0 ? Uniform(32, 45) : Uniform(1, 12);
      std::string name;
      for (int i = 0; i < length; ++i)
        name += chars[static_cast<size_t>(Uniform(0, static_cast<int>(chars.size()) - 1))];
      if (withExtension && Uniform(0, 3) != 0) {
        name += ".";
        for (int i = Uniform(1, 4); i > 0; --i) name += chars[static_cast<size_t>(Uniform(0, 61))];
      }
      // No blank or dot at either end: no file name keeps them there.
      if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') continue;
      const std::string key = KeyName(name);
      if (key.empty() || used.count(key) || used.count(qv::UpperAscii(name))) continue;
      used.insert(key);
      used.insert(qv::UpperAscii(name));
      return name;
    }
    return {};
  }

  std::string Text(size_t size) {
    static const char* words[] = {"pack ", "volume ", "entry ", "block ", "\n", "deflate ", "stored ", "key "};
    std::string out;
    while (out.size() < size) out += words[Uniform(0, 7)];
    out.resize(size);
    return out;
  }

  std::string Binary(size_t size) {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng_() >> 24);
    return out;
  }

  std::mt19937 rng_;
  std::map<std::string, std::set<std::string>> used_;
};

// The host path as the programs write it: "\" separators.
std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

int64_t WriteSeconds(const fs::path& path) {
  auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(path));
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

bool ReadOnly(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

qvtest::RunResult Qvzip(const std::vector<std::string>& args, const std::string& cwd) {
  qvtest::RunOptions options;
  options.cwd = cwd;
  options.inputFromDevNull = true;
  options.timeoutSeconds = 120;
  return qvtest::RunProgram(qvtest::BuildDir() + "/qvzip", args, options);
}

// Returns whether the pack took more than one volume.
bool RoundTrip(uint32_t seed) {
  qvtest::TempDir dir;
  const fs::path base = dir.path();
  const fs::path src = base / "src";
  std::vector<fs::path> folders;
  const std::vector<TreeFile> files = TreeMaker(seed).Make(src, folders);

  // One spec a folder, in a list file.
  std::string list;
  for (const fs::path& folder : folders) list += "\"" + Backslashed((src / folder / "*.*").string()) + "\"\n";
  qvtest::WriteFile((base / "list.txt").string(), list);

  const char* methods[] = {"PACK", "LZW", "STORE"};
  const std::string method = methods[seed % 3];
  const bool volumes = (seed / 3) % 2 == 1;
  std::vector<std::string> args;
  if (volumes) args = {"SIZE", std::to_string(64 + (seed * 37) % 400)};
  if (method == "LZW") {
    args.push_back("LZW");
    args.push_back("PACK");
  } else {
    args.push_back(method);
  }
  args.push_back("^list.txt");
  args.push_back("DATA.QVZ");
  SCOPED_TRACE("seed " + std::to_string(seed) + ": " + method + (volumes ? " " + args[1] + "k volumes" : ""));
  qvtest::RunResult packed = Qvzip(args, base.string());
  EXPECT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  EXPECT_TRUE(fs::exists(base / "DATA.QVZ"));
  if (::testing::Test::HasFailure()) return false;
  const bool split = fs::exists(base / "DATA.QWA");
  EXPECT_TRUE(volumes || !split);

  const fs::path orig = base / "orig";
  fs::rename(src, orig);
  qvtest::RunResult unpacked = Qvzip({"MD", "UNPACK", "DATA.QVZ", "*", "\\\\*.*"}, base.string());
  EXPECT_EQ(unpacked.exitCode, 0) << unpacked.out << unpacked.err;
  EXPECT_NE(unpacked.out.find("\n" + std::to_string(files.size()) + " files found\n"), std::string::npos)
      << unpacked.out;

  std::set<std::string> expected;
  for (const TreeFile& file : files) {
    const fs::path back = src / file.path.parent_path() / KeyName(file.path.filename().string());
    expected.insert(back.string());
    SCOPED_TRACE(file.path.string());
    if (!fs::exists(back)) {
      ADD_FAILURE() << back << " missing\n" << unpacked.out;
      continue;
    }
    EXPECT_TRUE(qvtest::ReadFile(back.string()) == file.bytes) << "bytes differ";
    EXPECT_EQ(WriteSeconds(back), file.seconds);
    EXPECT_EQ(ReadOnly(back), file.readOnly);
  }
  if (fs::exists(src)) {
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      if (entry.is_regular_file() && !expected.count(entry.path().string())) ADD_FAILURE() << "extra " << entry.path();
    }
  }
  return split;
}

TEST(RoundTripTest, RandomTreesComeBackWholeWithEveryMethodWithAndWithoutVolumes) {
  const int seeds = EnvNumber("QVZIP_ROUND_TRIP_SEEDS", 30);
  const int first = EnvNumber("QVZIP_ROUND_TRIP_FIRST_SEED", 1);
  int split = 0;
  for (int seed = first; seed < first + seeds; ++seed) {
    split += RoundTrip(static_cast<uint32_t>(seed)) ? 1 : 0;
    if (::testing::Test::HasFailure()) break;
  }
  // Several volumes must have been read back in a run of any length.
  if (seeds >= 12) {
    EXPECT_GT(split, 0);
  }
}

// Words, with a stretch of random bytes now and then that libdeflate stores.
std::string WordsAndNoise(size_t size) {
  static const char* words[] = {"volume ", "pack ", "entry ", "deflate ", "piece\n", "worker "};
  std::mt19937 rng(3);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    if (rng() % 5000 == 0) {
      for (int i = 0; i < 70000; ++i) text += static_cast<char>(rng());
    }
    text += words[rng() % 6];
  }
  text.resize(size);
  return text;
}

// A file beyond the whole-file bound is deflated in pieces on worker
// threads: one worker or three make the same pack, which unpacks byte for
// byte and whose entry Python's zlib alone inflates to the file.
TEST(RoundTripTest, FileBeyondTheWholeFileBoundIsTheSameWhateverTheWorkers) {
  qvtest::TempDir dir;
  const fs::path base = dir.path();
  fs::create_directories(base / "src");
  const std::string text = WordsAndNoise(21 << 20);
  qvtest::WriteFile((base / "src/BIG.TXT").string(), text);
  std::string packs[2];
  for (int i = 0; i < 2; ++i) {
    qvtest::RunOptions options;
    options.cwd = base.string();
    options.inputFromDevNull = true;
    options.timeoutSeconds = 120;
    options.env["QVZIP_DEFLATE_WORKERS"] = i == 0 ? "1" : "3";
    const std::string pack = "P" + std::to_string(i) + ".QVZ";
    const qvtest::RunResult packed =
        qvtest::RunProgram(qvtest::BuildDir() + "/qvzip", {"PACK", "src\\*.*", pack}, options);
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    packs[i] = qvtest::ReadFile((base / pack).string());
  }
  EXPECT_TRUE(packs[0] == packs[1]) << "the number of workers changed the pack";
  qvtest::RunOptions python;
  python.cwd = base.string();
  python.inputFromDevNull = true;
  const qvtest::RunResult inflated =
      qvtest::RunProgram("/usr/bin/python3",
                         {"-B", "-c",
                          "import sys, zlib\n"
                          "sys.path.insert(0, sys.argv[1])\n"
                          "import cross_engines\n"
                          "[(method, path, stream)] = cross_engines.entries(open('P0.QVZ', 'rb').read())\n"
                          "assert method == 3 and zlib.decompress(stream) == open('src/BIG.TXT', 'rb').read()\n",
                          qvtest::SourceDir() + "/bench"},
                         python);
  EXPECT_EQ(inflated.exitCode, 0) << inflated.out << inflated.err;
  fs::create_directories(base / "out");
  const qvtest::RunResult unpacked = Qvzip({"UNPACK", "../P0.QVZ"}, (base / "out").string());
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out << unpacked.err;
  EXPECT_TRUE(qvtest::ReadFile((base / "out/BIG.TXT").string()) == text);
}

}  // namespace
