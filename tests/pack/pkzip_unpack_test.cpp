// PkzipUnpack on archives made by Info-ZIP zip and Python's zipfile: what is
// written, where, with which time, compared with what unzip makes of the
// same archive; what is counted, skipped and shown.
#include <sys/stat.h>

#include <cerrno>

#include "database/database_file.h"
#include "files/fs.h"
#include "pack/buffered_stream.h"
#include "pack/pkzip_reader.h"
#include "platform/file_info.h"
#include "tests/pack/pkzip_test_support.h"

namespace {

using namespace pkziptest;
using qv::PkzipUnpack;

// 15 January 2018 10:30:00 as a DOS date and time, and as the file time it
// stands for (no time-zone conversion).
constexpr uint32_t kDosStamp = (((2018 - 1980) << 9 | 1 << 5 | 15) << 16) | (10 << 11 | 30 << 5);
constexpr int64_t kStampUnix = 1516012200;

const std::vector<Member> kDocs = {
    {"DOCS/A.TXT", Text(5000, 1), 0},  // stored
    {"B.TXT", Text(70000, 2), 8},      // deflated, over two transfers
};

class PkzipUnpackTest : public PkzipFixture {
 protected:
  std::map<std::string, std::string> Written() { return Tree(work_, {"X.ZIP"}); }

  // Boxes whose text holds every one of the words.
  int BoxesWith(const std::vector<std::string>& words) {
    int n = 0;
    for (const auto& box : boxes) {
      bool all = box.rfind("Quorvane | ", 0) == 0;
      for (const auto& w : words) all = all && box.find(w) != std::string::npos;
      n += all;
    }
    return n;
  }
};

TEST_F(PkzipUnpackTest, WithFoldersMadeWritesEveryMemberAsUnzipDoesWithItsDosTime) {
  MakePythonZip("X.ZIP", kDocs);
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", true, false).found, 2);
  EXPECT_EQ(qv::FsLastError, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(Written(), Unzipped("X.ZIP"));
  EXPECT_EQ(Written().size(), 2u);
  for (const char* name : {"DOCS\\A.TXT", "B.TXT"}) {
    qv::PlatformFileInfo info;
    ASSERT_EQ(qv::PlatformGetFileInfo(name, info), 0) << name;
    EXPECT_EQ(info.lastWriteTime, qv::FsDosTime(kDosStamp)) << name;
    EXPECT_EQ(info.lastWriteTime, qv::PlatformFileTimeFromUnix(kStampUnix, 0)) << name;
  }
}

TEST_F(PkzipUnpackTest, WithoutFoldersAMissingFolderEndsExtractionWithABox) {
  MakePythonZip("X.ZIP", kDocs);
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"DOCS\\A.TXT", "folder DOCS\\ not found (MD before UNPACK makes it)"}), 1) << boxes[0];
  EXPECT_TRUE(Written().empty());
}

TEST_F(PkzipUnpackTest, OutputSpecsPlaceTheMembers) {
  MakePythonZip("X.ZIP", kDocs);
  const std::string a = kDocs[0].data, b = kDocs[1].data;
  struct Case {
    std::string outputSpec;
    std::map<std::string, std::string> expected;  // below the test's folder
  } cases[] = {
      {"C:\\OUT\\*.*", {{"c/OUT/A.TXT", a}, {"c/OUT/B.TXT", b}}},
      {"\\\\*.*", {{"work/DOCS/A.TXT", a}, {"work/B.TXT", b}}},
      {"C:\\OUT\\\\*.*", {{"c/OUT/DOCS/A.TXT", a}, {"c/OUT/B.TXT", b}}},
      {"C:\\OUT\\*.BAK", {{"c/OUT/A.BAK", a}, {"c/OUT/B.BAK", b}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputSpec);
    fs::remove_all(root_ / "c");
    fs::remove_all(work_ / "DOCS");
    fs::remove(work_ / "B.TXT");
    qvtest::MakeDirs((root_ / "c").string());
    ASSERT_TRUE(qv::DrivesConfigure("C=" + (root_ / "c").string()));
    boxes.clear();
    EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", c.outputSpec, true, false).found, 2);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(Tree(root_, {"work/X.ZIP", "src/m0", "src/m1"}), c.expected);
  }
}

TEST_F(PkzipUnpackTest, SpecsMatchTheNameOrTheWholeUpperCasedPath) {
  MakePythonZip("X.ZIP", {{"DOCS/a.txt", "a"}, {"B.TXT", "b"}, {"DOCS/SUB/C.DOC", "c"}});
  struct Case {
    std::string spec;
    int found;
    std::vector<std::string> written;
  } cases[] = {
      {"*.TXT", 2, {"B.TXT", "DOCS/a.txt"}},
      {"A.TXT", 1, {"DOCS/a.txt"}},
      {"DOCS\\*.TXT", 1, {"DOCS/a.txt"}},
      {"docs\\*.*", 2, {"DOCS/SUB/C.DOC", "DOCS/a.txt"}},
      {"\\DOCS\\*.*", 0, {}},
      {"*.*", 3, {"B.TXT", "DOCS/SUB/C.DOC", "DOCS/a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().filename() != "X.ZIP") fs::remove_all(e.path());
    EXPECT_EQ(PkzipUnpack("X.ZIP", c.spec, "*.*", true, false).found, c.found);
    std::vector<std::string> written;
    for (const auto& [name, data] : Written()) written.push_back(name);
    EXPECT_EQ(written, c.written);
  }
}

TEST_F(PkzipUnpackTest, ATreeByInfoZipComesOutAsUnzipMakesIt) {
  Files({{"DOCS/A.TXT", Text(1, 3)},
         {"DOCS/EMPTY.TXT", ""},
         {"DOCS/SUB/BIG.BIN", Noise(150000)},
         {"DOCS/SUB/LOG.TXT", Text(300000, 4)},
         {"B.TXT", Text(32000, 5)},
         {"C.TXT", Text(2048, 6)}});
  Tool("/usr/bin/zip", {"-q", "-r", "-D", "-6", "X.ZIP", "DOCS", "B.TXT"});
  Tool("/usr/bin/zip", {"-q", "-0", "X.ZIP", "C.TXT"});
  fs::path out = root_ / "out";
  qvtest::MakeDirs(out.string());
  fs::current_path(out);
  EXPECT_EQ(PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", true, false).found, 6);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(Tree(out), Unzipped("X.ZIP"));
  EXPECT_EQ(Tree(out).size(), 6u);
}

// Names and sizes of every length put headers and data across the end of
// the archive's buffer at many points; each fill serves many members.
TEST_F(PkzipUnpackTest, SmallMembersAcrossTheBufferComeOutWholeInAFewReads) {
  std::vector<Member> members;
  std::map<std::string, std::string> expected;
  for (unsigned i = 0; i < 300; ++i) {
    std::string name = "D" + std::to_string(i % 7) + "/" + std::string(1 + i % 13, 'N') + std::to_string(i) + ".TXT";
    std::string data = i % 5 == 0 ? Noise(i) : Text(i * 7 % 1000, i);
    members.push_back({name, data, i % 3 == 0 ? 0 : 8});
    expected[name] = data;
  }
  MakePythonZip("X.ZIP", members);
  const size_t archiveSize = ArchiveBytes("X.ZIP").size();
  // The walk's, and first the central directory's (its modes): the tail
  // where its end record is looked for, then its records.
  const size_t directorySize = Le(ArchiveBytes("X.ZIP"), archiveSize - 22 + 12, 4);
  const size_t tail = std::min<size_t>(archiveSize, 22 + 65535);
  const size_t fills =
      archiveSize / qv::BufferedStream::kBufferSize + 1 + (tail + directorySize) / qv::BufferedStream::kBufferSize + 3;
  ASSERT_GE(fills, 4u);
  const int64_t reads = qv::hostCallState.calls[static_cast<int>(qv::HostCall::Read)];
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", true, false).found, 300);
  EXPECT_EQ(qv::FsLastError, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(Written(), expected);
  EXPECT_LE(qv::hostCallState.calls[static_cast<int>(qv::HostCall::Read)] - reads, static_cast<int64_t>(fills) + 1);
}

// A streamed archive (sizes after the data) behind a member that is no part
// of it: the sizes come from the central directory, found at the file's end
// and shifted by the member before it, and the walk goes back to the data.
TEST_F(PkzipUnpackTest, StreamedMembersBehindAPrefixAreSizedByTheShiftedDirectory) {
  std::map<std::string, std::string> files = {{"BIG.TXT", Text(40000, 1)}};
  for (int i = 0; i < 150; ++i) files["S/F" + std::to_string(i) + ".TXT"] = Text(static_cast<size_t>(i * 13 % 600), i);
  Files(files);
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  MakePythonZip("P.ZIP", {{"PREFIX.TXT", Text(3000, 9), 8}});
  std::string prefix = ArchiveBytes("P.ZIP");
  prefix.resize(prefix.find("PK\x01\x02"));
  std::map<std::string, std::string> expected = files;
  expected["PREFIX.TXT"] = Text(3000, 9);
  for (const char* method : {"deflate", "store"}) {
    SCOPED_TRACE(method);
    std::vector<std::string> args = {"-q", "-Z", method, "-"};
    args.insert(args.end(), names.begin(), names.end());
    const std::string streamed = Tool("/usr/bin/zip", args).out;
    ASSERT_NE(Le(streamed, 6, 2) & 0x08, 0u) << "zip wrote no data descriptor";
    WriteArchive("X.ZIP", prefix + streamed);
    fs::path out = root_ / "out";
    fs::remove_all(out);
    qvtest::MakeDirs(out.string());
    fs::current_path(out);
    boxes.clear();
    EXPECT_EQ(PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", true, false).found, 152);
    EXPECT_EQ(qv::FsLastError, 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(Tree(out), expected);
    fs::current_path(work_);
  }
}

TEST_F(PkzipUnpackTest, AnArchiveBehindAPrefixIsReadFromTheMemberItsDirectoryNames) {
  Files({{"A.TXT", Text(5000, 1)}, {"B.TXT", Text(300, 2)}});
  Tool("/usr/bin/zip", {"-q", "X.ZIP", "A.TXT", "B.TXT"});
  const std::string archive = ArchiveBytes("X.ZIP");
  const std::string stub = "MZ" + Noise(3000) + "PK";
  struct Case {
    const char* label;
    std::string bytes;
    bool adjust;  // zip -A: the offsets count the prefix
  } cases[] = {
      {"a program in front", stub + archive, false},
      {"a program in front, offsets adjusted", stub + archive, true},
      {"a shell header", "#!/bin/sh\nexit 0\n", false},
  };
  cases[2].bytes += archive;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteArchive("SETUP.EXE", c.bytes);
    if (c.adjust) Tool("/usr/bin/zip", {"-q", "-A", "SETUP.EXE"});
    fs::path out = root_ / "out";
    fs::remove_all(out);
    qvtest::MakeDirs(out.string());
    fs::current_path(out);
    boxes.clear();
    EXPECT_EQ(PkzipUnpack("..\\work\\SETUP.EXE", "*.*", "*.*", true, false).found, 2);
    EXPECT_EQ(qv::FsLastError, 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"A.TXT", Text(5000, 1)}, {"B.TXT", Text(300, 2)}}));
    fs::current_path(work_);
  }
  // Neither "PK" nor a directory: no archive. Nor is a pack file whose last
  // entry is a stored archive.
  WriteArchive("STUB.EXE", stub);
  EXPECT_EQ(PkzipUnpack("STUB.EXE", "*.*", "*.*", true, false).found, -1);
  WriteArchive("PACK.001", std::string(qv::kDatabaseHeaderWord) + "\r\n\x1a" + archive);
  EXPECT_EQ(PkzipUnpack("PACK.001", "*.*", "*.*", true, false).found, -1);
}

TEST_F(PkzipUnpackTest, UnixModesAndLinksComeBackOnlyWhereTheyStayInside) {
  Files({{"t/run.sh", "#!/bin/sh\n"}, {"t/sub/f.txt", "data"}, {"t/sub/g.txt", "g"}});
  fs::permissions(work_ / "t/run.sh", static_cast<fs::perms>(04777));
  fs::permissions(work_ / "t/sub/f.txt", static_cast<fs::perms>(0640));
  const std::vector<std::pair<std::string, std::string>> links = {
      {"t/in", "sub/f.txt"},
      {"t/sub/up", "../run.sh"},
      {"t/dir", "sub"},
      {"t/dot", "."},
      {"t/out", "../../x"},
      {"t/abs", "/etc/passwd"},
      {"t/sub/far", "../../../x"},
      {"t/mid", "sub/../../x"},
      {"t/later", "dot/../../x"},  // inside as written, outside through t/dot
  };
  for (const auto& [link, target] : links) fs::create_symlink(target, work_ / link);
  Tool("/usr/bin/zip", {"-q", "-r", "-y", "X.ZIP", "t"});
  // A later member through the link t/dir, as a second archive would bring it.
  fs::remove(work_ / "t/dir");
  Files({{"t/dir/x", "through"}});
  Tool("/usr/bin/zip", {"-q", "X.ZIP", "t/dir/x"});

  const mode_t oldMask = umask(027);
  fs::path out = root_ / "out";
  qvtest::MakeDirs(out.string());
  fs::current_path(out);
  EXPECT_EQ(PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", true, false).found, 15);
  umask(oldMask);
  EXPECT_EQ(fs::status(out / "t/run.sh").permissions(), static_cast<fs::perms>(0750)) << "umask, no set-user-id";
  EXPECT_EQ(fs::status(out / "t/sub/f.txt").permissions(), static_cast<fs::perms>(0640));
  for (const char* made : {"t/in", "t/sub/up", "t/dir", "t/dot"}) {
    EXPECT_TRUE(fs::is_symlink(out / made)) << made;
  }
  EXPECT_EQ(fs::read_symlink(out / "t/in"), "sub/f.txt");
  EXPECT_EQ(qvtest::ReadFile((out / "t/in").string()), "data");
  for (const char* refused : {"t/out", "t/abs", "t/sub/far", "t/mid", "t/later"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / refused))) << refused;
    std::string member = std::string("member ") + refused;
    std::replace(member.begin(), member.end(), '/', '\\');
    EXPECT_EQ(BoxesWith({member, "leads outside the output folder; it was not made"}), 1) << refused;
  }
  EXPECT_FALSE(fs::exists(out / "t/sub/x")) << "nothing is written through a link";
  EXPECT_EQ(BoxesWith({"member t\\dir\\x", "its path runs through the symbolic link"}), 1);
  EXPECT_EQ(boxes.size(), 6u);
}

TEST_F(PkzipUnpackTest, FolderEntriesAreMadeWithFoldersAndPassedOverWithout) {
  Files({{"DOCS/A.TXT", "a"}, {"B.TXT", "b"}});
  qvtest::MakeDirs((work_ / "EMPTY").string());
  Tool("/usr/bin/zip", {"-q", "-r", "X.ZIP", "DOCS", "EMPTY", "B.TXT"});  // DOCS/ comes first
  fs::remove_all(work_ / "DOCS");
  fs::remove_all(work_ / "EMPTY");
  fs::remove(work_ / "B.TXT");
  ASSERT_TRUE(qv::DrivesConfigure("C=" + (root_ / "c").string()));
  struct Case {
    std::string name;
    bool makeFolders;
    std::string outputSpec;
    std::string blocker;  // a file where a folder is to be made
    int found;
    size_t boxCount;
    std::vector<std::string> boxWords;           // of one of the boxes
    std::map<std::string, std::string> written;  // below the test's folder; folders as "/"
  } cases[] = {
      {"with MD",
       true,
       "*.*",
       "",
       4,
       0,
       {},
       {{"work/B.TXT", "b"}, {"work/DOCS/", "/"}, {"work/DOCS/A.TXT", "a"}, {"work/EMPTY/", "/"}}},
      // DOCS/ is passed over; creating DOCS\A.TXT then fails and ends extraction.
      {"without MD", false, "*.*", "", 2, 1, {"DOCS\\A.TXT"}, {}},
      {"elsewhere", true, "C:\\OUT\\*.*", "", 4, 0, {}, {{"c/OUT/", "/"}, {"c/OUT/A.TXT", "a"}, {"c/OUT/B.TXT", "b"}}},
      // Then DOCS\A.TXT cannot be created either.
      {"a file in the way",
       true,
       "*.*",
       "DOCS",
       2,
       2,
       {"X.ZIP, member DOCS\\", "cannot be made"},
       {{"work/DOCS", "in the way"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "c");
    qvtest::MakeDirs((root_ / "c").string());
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().filename() != "X.ZIP") fs::remove_all(e.path());
    if (!c.blocker.empty()) qvtest::WriteFile((work_ / c.blocker).string(), "in the way");
    boxes.clear();
    EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", c.outputSpec, c.makeFolders, false).found, c.found);
    std::map<std::string, std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      std::string rel = fs::relative(e.path(), root_).generic_string();
      if (rel == "work" || rel == "src" || rel == "c" || rel == "work/X.ZIP") continue;
      written[e.is_directory() ? rel + "/" : rel] = e.is_directory() ? "/" : qvtest::ReadFile(e.path().string());
    }
    EXPECT_EQ(written, c.written);
    ASSERT_EQ(boxes.size(), c.boxCount) << (boxes.empty() ? "" : boxes.front());
    if (c.boxCount > 0) {
      EXPECT_EQ(BoxesWith(c.boxWords), 1) << boxes.front();
    }
  }
}

TEST_F(PkzipUnpackTest, ANameOf300BytesIsCutAt255AndTheRestSkipped) {
  // Bytes 200 to 254 are blanks, cut from the name read; 255 to 299 are skipped.
  std::string shown = "LONG" + std::string(192, 'N') + ".TXT";
  std::string stored = shown + std::string(55, ' ') + std::string(45, 'Z');
  ASSERT_EQ(stored.size(), 300u);
  MakePythonZip("X.ZIP", {{stored, Text(3000, 8), 8}, {"NEXT.TXT", "next", 0}});
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 2);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(Written(), (std::map<std::string, std::string>{{shown, Text(3000, 8)}, {"NEXT.TXT", "next"}}));
}

TEST_F(PkzipUnpackTest, DataDescriptorsWithAndWithoutACentralDirectory) {
  Files({{"A.TXT", Text(100, 1)}, {"B.TXT", Text(70000, 2)}});
  const std::map<std::string, std::string> both = {{"A.TXT", Text(100, 1)}, {"B.TXT", Text(70000, 2)}};
  struct Case {
    std::string name;
    std::string method;  // zip's -Z
    bool cutDirectory;
    int found;
    std::map<std::string, std::string> written;
    qv::PkzipWalkEnd end;
    std::vector<std::string> boxWords;
  } cases[] = {
      {"deflated", "deflate", false, 2, both, qv::PkzipWalkEnd::None, {}},
      {"stored", "store", false, 2, both, qv::PkzipWalkEnd::None, {}},
      // Read to the end of each deflate stream, up to the missing directory.
      {"deflated, no directory",
       "deflate",
       true,
       2,
       both,
       qv::PkzipWalkEnd::BadHeader,
       {"X.ZIP: damaged header at member 3"}},
      {"stored, no directory",
       "store",
       true,
       0,
       {},
       qv::PkzipWalkEnd::SizesNotFound,
       {"X.ZIP: member 1 (A.TXT) keeps its sizes after its data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string streamed = Tool("/usr/bin/zip", {"-q", "-Z", c.method, "-", "A.TXT", "B.TXT"}).out;
    ASSERT_NE(Le(streamed, 6, 2) & 0x08, 0u) << "zip wrote no data descriptor";
    if (c.cutDirectory) streamed.resize(streamed.find("PK\x01\x02"));
    WriteArchive("X.ZIP", streamed);
    fs::path out = root_ / "out";
    fs::remove_all(out);
    qvtest::MakeDirs(out.string());
    fs::current_path(out);
    boxes.clear();
    const qv::PkzipWalkResult result = PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", true, false);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(Tree(out), c.written);
    if (!c.cutDirectory) {
      EXPECT_EQ(Tree(out), Unzipped("X.ZIP"));
    }
    if (c.boxWords.empty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(BoxesWith(c.boxWords), 1) << boxes[0];
    }
    fs::current_path(work_);
  }
}

TEST_F(PkzipUnpackTest, ADataDescriptorNothingCanSizeKeepsTheMembersBeforeIt) {
  MakePythonZip("X.ZIP", {{"A.TXT", "a"}, {"B.TXT", "b", 0}, {"C.TXT", "c"}});
  std::string bytes = ArchiveBytes("X.ZIP");
  bytes[LocalHeaders(bytes)[1] + 6] |= 0x08;
  WriteArchive("X.ZIP", bytes);
  // The central directory gives its sizes; no descriptor follows.
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 3);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}}));

  // Without the directory, the stored member cannot be sized.
  WriteArchive("X.ZIP", bytes.substr(0, bytes.find("PK\x01\x02")));
  fs::remove(work_ / "A.TXT");
  fs::remove(work_ / "B.TXT");
  fs::remove(work_ / "C.TXT");
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 1);
  EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"A.TXT", "a"}}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"X.ZIP", "member 2", "B.TXT"}), 1) << boxes[0];
}

TEST_F(PkzipUnpackTest, UnsupportedAndEncryptedMembersAreCountedNotWritten) {
  Files({{"A.TXT", Text(4000, 1)}, {"C.TXT", Text(4000, 3)}});
  Tool("/usr/bin/zip", {"-q", "-0", "X.ZIP", "A.TXT"});
  MakePythonZip("P.ZIP", {{"S.TXT", Text(4000, 2), 8}});
  Tool("/usr/bin/zip", {"-q", "X.ZIP", "C.TXT"});
  // A.TXT marked PPMd (method 98), S.TXT encrypted (flag bit 0) in front of C.TXT.
  std::string bytes = ArchiveBytes("X.ZIP");
  bytes[8] = 98;
  std::string marked = ArchiveBytes("P.ZIP");
  marked[6] |= 0x01;
  size_t c = LocalHeaders(bytes)[1];
  WriteArchive("X.ZIP", bytes.substr(0, c) + marked.substr(0, marked.find("PK\x01\x02")) + bytes.substr(c));
  fs::path out = root_ / "out";
  qvtest::MakeDirs(out.string());
  qvtest::WriteFile((out / "A.TXT").string(), "keep");
  fs::current_path(out);
  EXPECT_EQ(PkzipUnpack("..\\work\\X.ZIP", "*.*", "*.*", false, false).found, 3);
  EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"A.TXT", "keep"}, {"C.TXT", Text(4000, 3)}}))
      << "an unsupported member neither creates nor truncates its file";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"2 members were not written", "1 compressed with an unsupported method (PPMd) or encryption",
                       "1 encrypted, no terminal to ask a password at", "the first: A.TXT"}),
            1)
      << boxes[0];
}

TEST_F(PkzipUnpackTest, AnInfoZipEncryptedMemberWithoutPasswordIsSizedByTheDirectoryAndPassedOver) {
  Files({{"S.TXT", Text(4000, 2)}, {"C.TXT", "c"}});
  Tool("/usr/bin/zip", {"-q", "-P", "secret", "X.ZIP", "S.TXT"});  // with a data descriptor
  Tool("/usr/bin/zip", {"-q", "X.ZIP", "C.TXT"});
  fs::remove(work_ / "S.TXT");
  fs::remove(work_ / "C.TXT");
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 2);
  EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"C.TXT", "c"}}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"1 member was not written",
                       "1 encrypted, no terminal to ask a password at; name a file "
                       "holding it in QVZIP_PASSWORD_FILE",
                       "the first: S.TXT"}),
            1)
      << boxes[0];
}

TEST_F(PkzipUnpackTest, NamesLeadingOutsideAreCountedNotWritten) {
  MakePythonZip("X.ZIP", {{"../X1.TXT", "1"},
                          {"..\\X2.TXT", "2"},
                          {"C:\\X3.TXT", "3"},
                          {"C:X4.TXT", "4"},
                          {"/X5.TXT", "5"},
                          {"\\X6.TXT", "6"},
                          {"DOCS/../../X7.TXT", "7"},
                          {"DOCS/.. /X8.TXT", "8"},
                          {"DOCS/.../X9.TXT", "9"},
                          {"OK.TXT", "ok"}});
  ASSERT_TRUE(qv::DrivesConfigure("C=" + (root_ / "c").string()));
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", true, false).found, 10);
  std::vector<std::string> known = {"work/X.ZIP"};
  for (int i = 0; i < 10; ++i) known.push_back("src/m" + std::to_string(i));
  EXPECT_EQ(Tree(root_, known), (std::map<std::string, std::string>{{"work/OK.TXT", "ok"}}));
  EXPECT_FALSE(fs::exists(root_ / "c"));
  EXPECT_FALSE(fs::exists("/X5.TXT"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"9 members were not written", "9 with a name leading outside", "the first: ..\\X1.TXT"}), 1)
      << boxes[0];
}

TEST_F(PkzipUnpackTest, NamesWithControlBytesAreShownEscapedAndNeverCreated) {
  MakePythonZip("X.ZIP", {{"RED\x1b[31m.TXT", "1"}, {"TWO\nLINES.TXT", "2"}, {"DEL\x7f.TXT", "3"}, {"OK.TXT", "ok"}});
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", true, false).found, 4);
  EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"OK.TXT", "ok"}}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Quorvane | X.ZIP: 3 members were not written (3 with a name no file can have (error 123)), "
            "the first: RED^[[31m.TXT");

  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, true).found, 4);
  EXPECT_EQ(ConsoleLines(),
            (std::vector<std::string>{"RED^[[31m.TXT 1 15/01/2018 10:30", "TWO^JLINES.TXT 1 15/01/2018 10:30",
                                      "DEL^?.TXT 1 15/01/2018 10:30", "OK.TXT 2 15/01/2018 10:30"}));
}

TEST_F(PkzipUnpackTest, AnOutputSpecMaskCannotLeadOutOfItsFolder) {
  // "*" in the folder mask copies the member's folder from position 5 on:
  // "SUB\*\" with the folder "ABCD.." would give SUB\..\, the current folder.
  MakePythonZip("X.ZIP", {{"ABCD../A.TXT", "a"}, {"WXYZ/B.TXT", "b"}});
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "SUB\\*\\*.*", true, false).found, 2);
  EXPECT_FALSE(fs::exists(work_ / "A.TXT"));
  EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"SUB/B.TXT", "b"}}));
  EXPECT_EQ(BoxesWith({"1 member was not written", "ABCD..\\A.TXT"}), 1);
}

TEST_F(PkzipUnpackTest, ACorruptStoredMemberIsWrittenWithACrcBoxAndTheWalkGoesOn) {
  MakePythonZip("X.ZIP", {{"A.TXT", Text(3000, 1), 0}, {"B.TXT", Text(3000, 2), 8}});
  std::string bytes = ArchiveBytes("X.ZIP");
  bytes[DataStart(bytes, LocalHeaders(bytes)[0]) + 1000] ^= 0x20;
  WriteArchive("X.ZIP", bytes);
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 2);
  auto written = Written();
  EXPECT_EQ(written, Unzipped("X.ZIP")) << "unzip keeps the bad bytes too";
  EXPECT_EQ(written["B.TXT"], Text(3000, 2));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"CRC", "A.TXT", "X.ZIP"}), 1) << boxes[0];
}

TEST_F(PkzipUnpackTest, DamagedDeflateDataShowsTheInflaterMessageAndEndsTheWalk) {
  MakePythonZip("X.ZIP", {{"A.TXT", Text(3000, 1), 8}, {"B.TXT", "b", 0}});
  std::string bytes = ArchiveBytes("X.ZIP");
  bytes[DataStart(bytes, LocalHeaders(bytes)[0])] |= 0x06;  // block type 3 does not exist
  WriteArchive("X.ZIP", bytes);
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 1);
  EXPECT_NE(qv::FsLastError, 0);
  EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"A.TXT", ""}}));
  ASSERT_EQ(boxes.size(), 1u);
  // zlib names the block type; ISA-L adds "or header", as it cannot tell.
  EXPECT_EQ(BoxesWith({"X.ZIP, member A.TXT: damaged compressed data (invalid block type"}), 1) << boxes[0];
}

TEST_F(PkzipUnpackTest, DamagedDataOfTheOtherMethodsIsNamedAndEndsTheWalk) {
  struct Case {
    const char* label;
    int method;
    size_t at;  // of the member's data
    char value;
    const char* words;
  } cases[] = {
      {"bzip2, a damaged block", 12, 40, '\x55', "damaged compressed data (bzip2 data error)"},
      {"bzip2, no stream", 12, 0, 'X', "damaged compressed data (not bzip2 data)"},
      {"LZMA, properties of another size", 14, 2, 6, "damaged compressed data (unknown LZMA properties)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MakePythonZip("X.ZIP", {{"A.TXT", Text(30000, 1), c.method}, {"B.TXT", "b", 0}});
    std::string bytes = ArchiveBytes("X.ZIP");
    bytes[DataStart(bytes, LocalHeaders(bytes)[0]) + c.at] = c.value;
    WriteArchive("X.ZIP", bytes);
    boxes.clear();
    EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 1);
    EXPECT_NE(qv::FsLastError, 0);
    EXPECT_FALSE(Written().count("B.TXT"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxesWith({std::string("X.ZIP, member A.TXT: ") + c.words}), 1) << boxes[0];
  }
}

TEST_F(PkzipUnpackTest, ACutArchiveShowsWhatEndedTheWalk) {
  MakePythonZip("X.ZIP", {{"A.TXT", Text(3000, 1), 0}, {"B.TXT", Text(40000, 2), 8}});
  std::string bytes = ArchiveBytes("X.ZIP");
  size_t second = LocalHeaders(bytes)[1];
  struct Case {
    size_t keep;
    std::vector<std::string> words;
    std::map<std::string, std::string> written;
  } cases[] = {
      // Within B's data: its deflate stream ends early.
      {DataStart(bytes, second) + 100, {"Unexpected end of compressed data", "X.ZIP"}, {{"A.TXT", Text(3000, 1)}}},
      // Within B's header.
      {second + 20, {"damaged header at member 2", "X.ZIP"}, {{"A.TXT", Text(3000, 1)}}},
      // Within A's data.
      {DataStart(bytes, 0) + 10, {"CRC", "A.TXT"}, {{"A.TXT", Text(3000, 1).substr(0, 10)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    for (const auto& e : fs::directory_iterator(work_)) fs::remove_all(e.path());
    WriteArchive("X.ZIP", bytes.substr(0, c.keep));
    boxes.clear();
    PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found;
    auto written = Written();
    written.erase("B.TXT");  // what part of B came out does not matter
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(BoxesWith(c.words), 1) << (boxes.empty() ? "no box" : boxes[0]);
  }
}

TEST_F(PkzipUnpackTest, AFailedWriteIsShownAndExtractionGoesOn) {
  MakePythonZip("X.ZIP", {{"A.TXT", Text(100000, 1), 8}, {"B.TXT", "b", 0}});
  qv::HostFailCall(qv::HostCall::Write, 2, ENOSPC);
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"A.TXT"}), 1) << boxes[0];
  auto written = Written();
  EXPECT_EQ(written["A.TXT"], Text(32000, 1)) << "the file keeps what was written";
  EXPECT_EQ(written["B.TXT"], "b");
}

TEST_F(PkzipUnpackTest, AReadFailureOfTheArchiveIsShownOnceAndEndsTheWalk) {
  MakePythonZip("X.ZIP", {{"A.TXT", Text(100000, 1), 0}, {"B.TXT", "b", 0}});
  // Whichever read fails (the central directory's, a header's, the data's).
  bool failedInData = false;
  for (int64_t nth = 2; nth < 12; ++nth) {
    SCOPED_TRACE(nth);
    boxes.clear();
    qv::HostCallsReset();
    qv::HostFailCall(qv::HostCall::Read, nth, EIO, true);
    const int32_t found = PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found;
    EXPECT_EQ(qv::FsLastError, 1117);
    ASSERT_EQ(boxes.size(), 1u) << boxes.back();
    EXPECT_EQ(BoxesWith({"X.ZIP"}), 1) << boxes[0];
    EXPECT_FALSE(Written().count("B.TXT"));
    failedInData = failedInData || found == 1;
  }
  EXPECT_TRUE(failedInData);
}

TEST_F(PkzipUnpackTest, ACreateFailureNamesTheOutputFile) {
  MakePythonZip("X.ZIP", {{"A.TXT", "a"}, {"B.TXT", "b"}});
  qv::HostFailCall(qv::HostCall::Open, 2, EACCES);  // the archive is the first open
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, false).found, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxesWith({"A.TXT"}), 1) << boxes[0];
  EXPECT_TRUE(Written().empty());
}

TEST_F(PkzipUnpackTest, ListingShowsEveryMemberWithItsFolderWhateverTheSpec) {
  MakePythonZip("X.ZIP", {{"DOCS/A.TXT", Text(5000, 1), 0}, {"B.TXT", Text(70000, 2), 8}, {"DOCS/", "", 0}});
  EXPECT_EQ(PkzipUnpack("X.ZIP", "NOTHING.XYZ", "C:\\NOWHERE\\", false, true).found, 3);
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"DOCS\\A.TXT 5000 15/01/2018 10:30",
                                                      "B.TXT 70000 15/01/2018 10:30", "DOCS\\ 0 15/01/2018 10:30"}));
  EXPECT_TRUE(Written().empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PkzipUnpackTest, ListingAStreamedArchiveWithoutItsDirectoryShowsWhatCanBeSized) {
  Files({{"A.TXT", "a"}, {"B.TXT", Text(3000, 2)}});
  std::string streamed = Tool("/usr/bin/zip", {"-q", "-", "B.TXT"}).out;
  std::string stored = Tool("/usr/bin/zip", {"-q", "-0", "-", "A.TXT"}).out;
  // The deflated member is read to its end; the stored one cannot be sized.
  WriteArchive("X.ZIP", streamed.substr(0, streamed.find("PK\x01\x02")) + stored.substr(0, stored.find("PK\x01\x02")));
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, true).found, 1);
  auto lines = ConsoleLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 11), "B.TXT 3000 ");
  EXPECT_EQ(BoxesWith({"member 2", "A.TXT", "keeps its sizes after its data"}), 1);
}

TEST_F(PkzipUnpackTest, Zip64SizesOf4GiBAndMoreAreListedInFull) {
  Tool("/usr/bin/python3",
       {"-c",
        "import zipfile\n"
        "with zipfile.ZipFile('X.ZIP', 'w') as z:\n"
        "    with z.open(zipfile.ZipInfo('BIG.BIN', (2018, 1, 15, 10, 30, 0)), 'w', force_zip64=True) as m:\n"
        "        m.write(b'abc')\n"});
  // The local header sends the uncompressed size to its zip64 block (which
  // holds it first), and that says 5 GiB.
  std::string bytes = ArchiveBytes("X.ZIP");
  bytes.replace(22, 4, "\xFF\xFF\xFF\xFF");
  const size_t block = 30 + Le(bytes, 26, 2);
  ASSERT_EQ(Le(bytes, block, 2), 1u);
  bytes[block + 4] = 0;  // 3 becomes 0x140000000
  bytes[block + 4 + 3] = 0x40;
  bytes[block + 4 + 4] = 1;
  WriteArchive("X.ZIP", bytes);
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", false, true).found, 1);
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"BIG.BIN 5368709120 15/01/2018 10:30"}));
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(PkzipUnpackTest, FilesThatAreNoPkzipArchive) {
  // A pack file is a database file: its first bytes are the header word.
  ASSERT_TRUE(qv::CreateDatabase("X.ZIP"));
  qv::CloseWriter();
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", true, false).found, -1);
  EXPECT_TRUE(Written().empty());

  WriteArchive("E.ZIP", "");
  EXPECT_EQ(PkzipUnpack("E.ZIP", "*.*", "*.*", true, false).found, -1);

  EXPECT_EQ(PkzipUnpack("MISSING.ZIP", "*.*", "*.*", true, false).found, 0);
  EXPECT_EQ(qv::FsLastError, 2);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PkzipUnpackTest, AnEmptyArchiveHasNoMembers) {
  MakePythonZip("X.ZIP", {});
  EXPECT_EQ(PkzipUnpack("X.ZIP", "*.*", "*.*", true, false).found, 0);
  EXPECT_EQ(qv::FsLastError, 0);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
