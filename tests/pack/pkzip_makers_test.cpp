// Archives of one tree by every maker on the machine, with the options that
// change their shape (folder entries, data descriptors, zip64, stored or
// deflated): each extracts fully with folders made, byte for byte as unzip
// extracts it, and its listing gives every member with its size as Python's
// zipfile reads them from the central directory.
#include <unistd.h>

#include <sstream>

#include "pack/pkzip_reader.h"
#include "tests/pack/pkzip_test_support.h"

namespace {

using namespace pkziptest;

// Python writing the tree (folders first, then their files, sorted) into
// the archive sys.argv[1], or to its standard output when that is "-" (a
// pipe: no seeking, so every member gets a data descriptor).
constexpr const char* kPythonMaker =
    "import os, sys, zipfile\n"
    "target, method, zip64 = sys.argv[1], int(sys.argv[2]), sys.argv[3] == '1'\n"
    "class Pipe:\n"
    "    def __init__(self, f): self.f = f\n"
    "    def write(self, b): return self.f.write(b)\n"
    "    def flush(self): self.f.flush()\n"
    "out = Pipe(sys.stdout.buffer) if target == '-' else target\n"
    "with zipfile.ZipFile(out, 'w', compression=method) as z:\n"
    "    for root, dirs, files in os.walk('tree'):\n"
    "        dirs.sort()\n"
    "        z.write(root)\n"
    "        for name in sorted(files):\n"
    "            path = os.path.join(root, name)\n"
    "            with open(path, 'rb') as f, z.open(path, 'w', force_zip64=zip64) as m:\n"
    "                m.write(f.read())\n";

// Every member as zipfile reads it from the central directory: "name size".
constexpr const char* kPythonList =
    "import sys, zipfile\n"
    "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
    "    print(i.filename.replace('/', '\\\\'), i.file_size)\n";

struct Maker {
  const char* label;
  const char* program;
  std::vector<std::string> args;
  bool toStandardOutput;  // the archive is what the program writes to its (piped) output
  const char* package;    // where the program comes from, for the skip reason
};

void PrintTo(const Maker& maker, std::ostream* os) { *os << maker.label; }

const Maker kMakers[] = {
    {"zip -r", "/usr/bin/zip", {"-q", "-r", "X.ZIP", "tree"}, false, "zip"},
    {"zip -r -D", "/usr/bin/zip", {"-q", "-r", "-D", "X.ZIP", "tree"}, false, "zip"},
    {"zip -r -0", "/usr/bin/zip", {"-q", "-r", "-0", "X.ZIP", "tree"}, false, "zip"},
    {"zip -r -fz", "/usr/bin/zip", {"-q", "-r", "-fz", "X.ZIP", "tree"}, false, "zip"},
    {"zip -r - (streamed)", "/usr/bin/zip", {"-q", "-r", "-", "tree"}, true, "zip"},
    {"zip -r -0 - (streamed)", "/usr/bin/zip", {"-q", "-r", "-0", "-", "tree"}, true, "zip"},
    {"zipfile", "/usr/bin/python3", {"-c", kPythonMaker, "X.ZIP", "8", "0"}, false, "python3"},
    {"zipfile stored", "/usr/bin/python3", {"-c", kPythonMaker, "X.ZIP", "0", "0"}, false, "python3"},
    {"zipfile force_zip64", "/usr/bin/python3", {"-c", kPythonMaker, "X.ZIP", "8", "1"}, false, "python3"},
    {"zipfile unseekable", "/usr/bin/python3", {"-c", kPythonMaker, "-", "8", "0"}, true, "python3"},
    {"zipfile unseekable stored", "/usr/bin/python3", {"-c", kPythonMaker, "-", "0", "0"}, true, "python3"},
    {"zipfile unseekable zip64", "/usr/bin/python3", {"-c", kPythonMaker, "-", "8", "1"}, true, "python3"},
    {"bsdtar", "/usr/bin/bsdtar", {"--format", "zip", "-cf", "X.ZIP", "tree"}, false, "libarchive-tools"},
    {"bsdtar stored",
     "/usr/bin/bsdtar",
     {"--format", "zip", "--options", "zip:compression=store", "-cf", "X.ZIP", "tree"},
     false,
     "libarchive-tools"},
    {"bsdtar zip64",
     "/usr/bin/bsdtar",
     {"--format", "zip", "--options", "zip:zip64", "-cf", "X.ZIP", "tree"},
     false,
     "libarchive-tools"},
    {"7z", "/usr/bin/7z", {"a", "-tzip", "-bd", "-bso0", "X.ZIP", "tree"}, false, "p7zip-full"},
    {"7z stored", "/usr/bin/7z", {"a", "-tzip", "-mx0", "-bd", "-bso0", "X.ZIP", "tree"}, false, "p7zip-full"},
};

class PkzipMakersTest : public PkzipFixture, public ::testing::WithParamInterface<Maker> {
 protected:
  // Folders below folder, by their path relative to it.
  static std::vector<std::string> Folders(const fs::path& folder) {
    std::vector<std::string> folders;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_directory()) folders.push_back(fs::relative(e.path(), folder).generic_string());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
  }
};

TEST_P(PkzipMakersTest, ExtractsAsUnzipDoesAndListsEveryMemberWithItsSize) {
  const Maker& maker = GetParam();
  if (access(maker.program, X_OK) != 0)
    GTEST_SKIP() << maker.program << " is missing (package " << maker.package << ")";
  Files({{"tree/A.TXT", Text(5000, 1)},
         {"tree/DOCS/B.TXT", Text(70000, 2)},
         {"tree/DOCS/EMPTY.TXT", ""},
         {"tree/DOCS/SUB/R.BIN", Noise(40000)},
         {"tree/DOCS/SUB/lower.txt", Text(300, 3)}});
  qvtest::MakeDirs((work_ / "tree" / "NOTHING").string());
  qvtest::RunResult made = Tool(maker.program, maker.args);
  if (maker.toStandardOutput) WriteArchive("X.ZIP", made.out);
  fs::remove_all(work_ / "tree");

  fs::path out = root_ / "out";
  qvtest::MakeDirs(out.string());
  fs::current_path(out);
  const int32_t found = qv::PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", true, false);
  EXPECT_EQ(qv::FsLastError, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const auto expected = Unzipped("X.ZIP");
  EXPECT_EQ(expected.size(), 5u) << "unzip could not read the archive";
  EXPECT_EQ(Tree(out), expected);
  EXPECT_EQ(Folders(out), Folders(root_ / ("unzip-0")));

  std::vector<std::string> members;
  std::istringstream listed(Tool("/usr/bin/python3", {"-c", kPythonList, "X.ZIP"}).out);
  for (std::string line; std::getline(listed, line);) members.push_back(line);
  EXPECT_EQ(found, static_cast<int32_t>(members.size()));
  EXPECT_EQ(qv::PkzipUnpack("..\\work\\X.ZIP", "NOTHING", "*.*", false, true), static_cast<int32_t>(members.size()));
  // A line is the name, the size, the date and the time.
  std::vector<std::string> lines = ConsoleLines();
  for (std::string& line : lines) line.resize(line.rfind(' ', line.rfind(' ') - 1));
  EXPECT_EQ(lines, members);
}

INSTANTIATE_TEST_SUITE_P(Makers, PkzipMakersTest, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& info) {
                           std::string name;
                           for (const char* c = info.param.label; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
