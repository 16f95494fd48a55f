// Archives of one tree by every maker on the machine, with the options that
// change their shape (folder entries, data descriptors, zip64) and every
// method they write: each extracts fully with folders made, byte for byte as
// the reference tool (unzip, 7z or zipfile) extracts it, and its listing
// gives every member with its size as Python's zipfile reads them from the
// central directory.
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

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

// zipfile extracting the archive sys.argv[1] into the folder sys.argv[2].
constexpr const char* kPythonExtract =
    "import sys, zipfile\n"
    "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n";

enum class Reference { Unzip, SevenZip, Zipfile };

struct Maker {
  const char* label;
  const char* program;
  std::vector<std::string> args;
  bool toStandardOutput;  // the archive is what the program writes to its (piped) output
  const char* package;    // where the program comes from, for the skip reason
  Reference reference = Reference::Unzip;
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
    // The other methods, each extracted by a tool that reads it.
    {"zip -Z bzip2", "/usr/bin/zip", {"-q", "-r", "-Z", "bzip2", "X.ZIP", "tree"}, false, "zip"},
    {"zip -Z bzip2 - (streamed)", "/usr/bin/zip", {"-q", "-r", "-Z", "bzip2", "-", "tree"}, true, "zip"},
    {"zipfile bzip2",
     "/usr/bin/python3",
     {"-c", kPythonMaker, "X.ZIP", "12", "0"},
     false,
     "python3",
     Reference::Zipfile},
    {"zipfile lzma",
     "/usr/bin/python3",
     {"-c", kPythonMaker, "X.ZIP", "14", "0"},
     false,
     "python3",
     Reference::Zipfile},
    {"zipfile unseekable lzma",
     "/usr/bin/python3",
     {"-c", kPythonMaker, "-", "14", "0"},
     true,
     "python3",
     Reference::Zipfile},
    {"7z Deflate64",
     "/usr/bin/7z",
     {"a", "-tzip", "-mm=Deflate64", "-bd", "-bso0", "X.ZIP", "tree"},
     false,
     "p7zip-full",
     Reference::SevenZip},
    {"7z BZip2",
     "/usr/bin/7z",
     {"a", "-tzip", "-mm=BZip2", "-bd", "-bso0", "X.ZIP", "tree"},
     false,
     "p7zip-full",
     Reference::SevenZip},
    {"7z LZMA",
     "/usr/bin/7z",
     {"a", "-tzip", "-mm=LZMA", "-bd", "-bso0", "X.ZIP", "tree"},
     false,
     "p7zip-full",
     Reference::SevenZip},
    {"7z xz",
     "/usr/bin/7z",
     {"a", "-tzip", "-mm=xz", "-bd", "-bso0", "X.ZIP", "tree"},
     false,
     "p7zip-full",
     Reference::SevenZip},
};

class PkzipMakersTest : public PkzipFixture, public ::testing::WithParamInterface<Maker> {
 protected:
  // The reference tool's extraction of the archive, into a folder of its own.
  fs::path Extracted(const std::string& archive, Reference reference) {
    fs::path out = root_ / "reference";
    qvtest::MakeDirs(out.string());
    switch (reference) {
      case Reference::Unzip: Tool("/usr/bin/unzip", {"-o", "-q", archive, "-d", out.string()}); break;
      case Reference::SevenZip: Tool("/usr/bin/7z", {"x", "-bd", "-bso0", "-o" + out.string(), archive}); break;
      case Reference::Zipfile: Tool("/usr/bin/python3", {"-c", kPythonExtract, archive, out.string()}); break;
    }
    return out;
  }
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
  // FAR.BIN repeats itself from 45,000 bytes back: beyond deflate's window,
  // within Deflate64's.
  Files({{"tree/A.TXT", Text(5000, 1)},
         {"tree/DOCS/B.TXT", Text(70000, 2)},
         {"tree/DOCS/EMPTY.TXT", ""},
         {"tree/DOCS/FAR.BIN", Noise(45000, 3) + Noise(45000, 3)},
         {"tree/DOCS/SUB/R.BIN", Noise(40000)},
         {"tree/DOCS/SUB/lower.txt", Text(300, 3)}});
  qvtest::MakeDirs((work_ / "tree" / "NOTHING").string());
  qvtest::RunResult made = Tool(maker.program, maker.args);
  if (maker.toStandardOutput) WriteArchive("X.ZIP", made.out);
  fs::remove_all(work_ / "tree");

  fs::path out = root_ / "out";
  qvtest::MakeDirs(out.string());
  fs::current_path(out);
  const int32_t found = qv::PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", true, false).found;
  EXPECT_EQ(qv::FsLastError, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const fs::path reference = Extracted("X.ZIP", maker.reference);
  const auto expected = Tree(reference);
  EXPECT_EQ(expected.size(), 6u) << "the reference tool could not read the archive";
  EXPECT_EQ(Tree(out), expected);
  EXPECT_EQ(Folders(out), Folders(reference));

  std::vector<std::string> members;
  std::istringstream listed(Tool("/usr/bin/python3", {"-c", kPythonList, "X.ZIP"}).out);
  for (std::string line; std::getline(listed, line);) members.push_back(line);
  EXPECT_EQ(found, static_cast<int32_t>(members.size()));
  EXPECT_EQ(qv::PkzipUnpack("..\\work\\X.ZIP", "NOTHING", "*.*", false, true).found,
            static_cast<int32_t>(members.size()));
  // A line is the name, the size, the date and the time.
  std::vector<std::string> lines = ConsoleLines();
  for (std::string& line : lines) line.resize(line.rfind(' ', line.rfind(' ') - 1));
  EXPECT_EQ(lines, members);
}

// No maker at hand writes Zstandard members: the test writes the archive,
// each member's data made by libzstd (frames of the given pieces).
std::string ZstdArchive(const std::vector<std::pair<std::string, std::vector<std::string>>>& members) {
  auto le = [](uint64_t value, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
  };
  std::string archive, directory;
  for (const auto& [name, pieces] : members) {
    std::string data, packed;
    for (const std::string& piece : pieces) {
      std::string frame(ZSTD_compressBound(piece.size()), '\0');
      frame.resize(ZSTD_compress(frame.data(), frame.size(), piece.data(), piece.size(), 3));
      packed += frame;
      data += piece;
    }
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    const std::string common = le(0, 2) + le(93, 2) + le(0x5A210000, 4) + le(crc, 4) + le(packed.size(), 4) +
                               le(data.size(), 4) + le(name.size(), 2) + le(0, 2);
    directory += le(0x02014B50, 4) + le(63, 2) + le(63, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                 le(archive.size(), 4) + name;
    archive += le(0x04034B50, 4) + le(63, 2) + common + name + packed;
  }
  return archive + directory + le(0x06054B50, 4) + le(0, 4) + le(members.size(), 2) + le(members.size(), 2) +
         le(directory.size(), 4) + le(archive.size(), 4) + le(0, 2);
}

TEST_F(PkzipMakersTest, ZstandardMembersOfOneFrameOrMoreExtractWhole) {
  const std::string big = Text(300000, 4);
  const std::string far = Noise(45000, 5) + Noise(45000, 5);
  WriteArchive("X.ZIP", ZstdArchive({{"A.TXT", {big}}, {"DOCS/TWO.BIN", {far, Text(5000, 6)}}, {"EMPTY.TXT", {""}}}));
  fs::path out = root_ / "out";
  qvtest::MakeDirs(out.string());
  fs::current_path(out);
  EXPECT_EQ(qv::PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", true, false).found, 3);
  EXPECT_EQ(qv::FsLastError, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{
                           {"A.TXT", big}, {"DOCS/TWO.BIN", far + Text(5000, 6)}, {"EMPTY.TXT", ""}}));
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
