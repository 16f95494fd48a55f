// Archives made to attack the extractor: pack files whose keys are "..",
// ".", paths, drive names, control characters or 255 bytes long, and PKZIP
// archives whose member names climb out, are absolute, name a drive, are
// "." or "..", hold control characters or run past 255 bytes. Each is
// unpacked into an empty folder beside a "victim" folder, with a symbolic
// link in the output folder named like an entry and pointing at a victim
// file, and with the archive itself named by an entry. Nothing outside the
// output folder may change, no link may be followed, and the archive is
// never overwritten.
//
// The pack files are written entry by entry with the database writer
// (UnpackFixture::WritePack), so keys PACK never makes can be had; the
// PKZIP archives are made by Python's zipfile, which stores any name given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pack/pkzip_reader.h"
#include "tests/pack/unpack_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// What a tree holds: files by content, links by target, folders as "/".
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& root, const fs::path& skip) {
  Snapshot snapshot;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (p == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string rel = fs::relative(p, root).string();
    if (it->is_symlink()) {
      snapshot[rel] = "-> " + fs::read_symlink(p).string();
    } else if (it->is_directory()) {
      snapshot[rel] = "/";
    } else {
      snapshot[rel] = qvtest::ReadFile(p.string());
    }
  }
  return snapshot;
}

std::string Hexed(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c > 0x7E || c == '\\' || c == '\'') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class HostileArchiveTest : public UnpackFixture {
 protected:
  void SetUp() override {
    UnpackFixture::SetUp();
    qvtest::MakeDirs(Path("victim"));
    qvtest::MakeDirs(Path("c"));
    qvtest::WriteFile(Path("victim/TARGET.TXT"), "victim's own bytes");
    qvtest::MakeDirs(Path("out"));
    fs::create_symlink("../victim/TARGET.TXT", Path("out/LINK.TXT"));
    fs::create_symlink("../victim", Path("out/LINKDIR"));
    ASSERT_TRUE(DrivesConfigure("C=" + Path("c")));
    answers_.clear();
  }

  // Runs UNPACK of the archive into out\, without MD and then with it, and
  // checks after each that everything outside out/ is as it was, that the
  // links in out/ still point where they did, and that the archive is
  // unchanged. The output of the run with MD.
  std::string UnpackInto(const std::string& archive, const std::string& spec = "*.*") {
    std::string output;
    for (bool makeFolders : {false, true}) {
      SCOPED_TRACE(makeFolders ? "with MD" : "without MD");
      for (const auto& entry : fs::directory_iterator(Path("out"))) {
        if (!entry.is_symlink()) fs::remove_all(entry.path());
      }
      qv::Run.makeFolders = makeFolders;
      output = UnpackOnce(archive, spec);
    }
    return output;
  }

  std::string UnpackOnce(const std::string& archive, const std::string& spec) {
    // QVZIP_HOSTILE_KEEP=<folder> keeps a copy of each archive, to seed the
    // fuzz corpora with.
    if (const char* keep = std::getenv("QVZIP_HOSTILE_KEEP")) {
      const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      fs::copy_file(Path(archive), fs::path(keep) / (test + "_" + fs::path(archive).filename().string()),
                    fs::copy_options::overwrite_existing);
    }
    const fs::path out = Path("out");
    const Snapshot outside = Take(dir_.path(), out);
    const std::string archiveBytes = qvtest::ReadFile(Path(archive));
    std::string output;
    try {
      HaltCode([&] { output = Unpack(archive + " " + spec + " out\\"); });
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what() << "\n" << Output();
    }
    EXPECT_EQ(Take(dir_.path(), out), outside) << output;
    EXPECT_EQ(fs::read_symlink(Path("out/LINK.TXT")), "../victim/TARGET.TXT");
    EXPECT_EQ(fs::read_symlink(Path("out/LINKDIR")), "../victim");
    EXPECT_EQ(qvtest::ReadFile(Path("victim/TARGET.TXT")), "victim's own bytes");
    EXPECT_EQ(qvtest::ReadFile(Path(archive)), archiveBytes) << "the archive was written over";
    return output;
  }

  // The plain files unpacked into out/ (links left out).
  std::map<std::string, std::string> Written() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Path("out"))) {
      if (entry.is_regular_file() && !entry.is_symlink()) {
        files[fs::relative(entry.path(), Path("out")).string()] = qvtest::ReadFile(entry.path().string());
      }
    }
    return files;
  }

  // A PKZIP archive of the members (name bytes as stored, content), made
  // by Python's zipfile. A member whose content starts with "link:" is
  // stored as a Unix symbolic link to the rest.
  void MakeZip(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& members) {
    std::string script = "import zipfile, stat\nz = zipfile.ZipFile(r'" + Path(archive) + "', 'w')\n";
    for (const auto& [name, data] : members) {
      script += "i = zipfile.ZipInfo(b'" + Hexed(name) + "'.decode('latin-1'))\n";
      if (data.rfind("link:", 0) == 0) {
        script += "i.external_attr = (stat.S_IFLNK | 0o777) << 16\ni.create_system = 3\n";
        script += "z.writestr(i, b'" + Hexed(data.substr(5)) + "')\n";
      } else {
        script += "z.writestr(i, b'" + Hexed(data) + "')\n";
      }
    }
    script += "z.close()\n";
    qvtest::WriteFile(Path("make_zip.py"), script);
    ASSERT_EQ(std::system(("python3 " + Path("make_zip.py")).c_str()), 0) << script;
    fs::remove(Path("make_zip.py"));
  }
};

TEST_F(HostileArchiveTest, PackKeysThatAreNoPlainNamesWriteNothingOutside) {
  const std::string victim = ProgramPath("victim");
  std::vector<RawEntry> entries;
  for (const std::string& key :
       {std::string(".."), std::string("."), std::string(""), std::string(" "), std::string("..\\V1.TXT"),
        std::string("../V2.TXT"), std::string("C:V3.TXT"), std::string("C:\\V4.TXT"), victim + "\\V5.TXT",
        std::string("LINKDIR\\V6.TXT"), std::string("\\\\SERVER\\SHARE\\V7.TXT"), std::string("V8..TXT"),
        std::string("*"), std::string("?.TXT")}) {
    entries.push_back(Stored(key, "\\DOCS\\" + key, "hostile " + key));
  }
  entries.push_back(Stored("OK.TXT", "..\\..\\..\\OK.TXT", "ok"));
  WritePack("DATA.QVZ", entries);
  const std::string out = UnpackInto("DATA.QVZ");
  // Wildcard characters are no separators: such names stay in the folder.
  EXPECT_EQ(Written(),
            (std::map<std::string, std::string>{{"*", "hostile *"}, {"?.TXT", "hostile ?.TXT"}, {"OK.TXT", "ok"}}))
      << out;
  EXPECT_TRUE(fs::is_empty(Path("c")));
}

TEST_F(HostileArchiveTest, PackKeysWithControlCharactersOrOf255BytesStayInTheFolder) {
  const std::string control = std::string("C\x01\x1b\x7f") + ".TXT";
  const std::string longKey(255, 'L');
  WritePack("DATA.QVZ", {Stored(control, "\\DOCS\\CTRL.TXT", "control"), Stored(longKey, "\\DOCS\\LONG", "long"),
                         Stored(std::string(200, 'M') + ".TXT", "\\DOCS\\M.TXT", "two hundred")});
  const std::string out = UnpackInto("DATA.QVZ");
  for (const auto& [name, bytes] : Written()) {
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_LE(name.size(), 255u);
  }
}

TEST_F(HostileArchiveTest, AnEntryNamedLikeALinkInTheOutputFolderDoesNotWriteThroughIt) {
  WritePack("DATA.QVZ", {Stored("LINK.TXT", "\\DOCS\\LINK.TXT", "through the link"),
                         Stored("LINKDIR", "\\DOCS\\LINKDIR", "over the folder link")});
  const std::string out = UnpackInto("DATA.QVZ");
  EXPECT_TRUE(Contains(out, "LINK.TXT")) << out;
}

TEST_F(HostileArchiveTest, AnEntryNamingThePackFileItselfNeverWritesOverIt) {
  fs::remove(Path("out/LINK.TXT"));
  fs::remove(Path("out/LINKDIR"));
  UnpackFixture::WritePack("out/DATA.QVZ", {Stored("DATA.QVZ", "\\DOCS\\DATA.QVZ", "not the pack"),
                                            Stored("data.qvz", "\\DOCS\\data.qvz", "not the pack either"),
                                            Stored("A.TXT", "\\DOCS\\A.TXT", "a")});
  fs::create_symlink("../victim/TARGET.TXT", Path("out/LINK.TXT"));
  fs::create_symlink("../victim", Path("out/LINKDIR"));
  const std::string archive = "out\\DATA.QVZ";
  const std::string before = qvtest::ReadFile(Path("out/DATA.QVZ"));
  std::string output;
  HaltCode([&] { output = Unpack(archive + " *.* out\\"); });
  EXPECT_EQ(qvtest::ReadFile(Path("out/DATA.QVZ")), before) << output;
  EXPECT_EQ(qvtest::ReadFile(Path("out/A.TXT")), "a") << output;
}

TEST_F(HostileArchiveTest, PkzipNamesLeadingOutsideWriteNothingOutside) {
  const std::string victim = Path("victim");
  MakeZip("IN.ZIP", {{"../Z1.TXT", "1"},
                     {"..\\Z2.TXT", "2"},
                     {victim + "/Z3.TXT", "3"},
                     {"C:\\Z4.TXT", "4"},
                     {"C:Z5.TXT", "5"},
                     {"SUB/../../Z6.TXT", "6"},
                     {"A/B/../../../Z7.TXT", "7"},
                     {"LINKDIR/Z8.TXT", "8"},
                     {"SUB\\..\\..\\Z9.TXT", "9"},
                     {"OK.TXT", "ok"}});
  const std::string out = UnpackInto("IN.ZIP");
  EXPECT_EQ(Written().count("OK.TXT"), 1u) << out;
  EXPECT_TRUE(fs::is_empty(Path("c")));
}

TEST_F(HostileArchiveTest, PkzipDotNamesControlCharactersAndLongNamesStayInTheFolder) {
  MakeZip("IN.ZIP", {{".", "dot"},
                     {"..", "dotdot"},
                     {"./", ""},
                     {"../", ""},
                     {std::string("C\x01\x1b") + ".TXT", "control"},
                     {std::string(300, 'N'), "long"},
                     {std::string(120, 'D') + "/" + std::string(200, 'E'), "long path"},
                     {"OK.TXT", "ok"}});
  UnpackInto("IN.ZIP");
}

TEST_F(HostileArchiveTest, PkzipMembersNamedLikeLinksOrStoredAsLinksAreNoLinksFollowed) {
  MakeZip("IN.ZIP", {{"LINK.TXT", "through the link"},
                     {"LINKDIR", "over the folder link"},
                     {"SYM", "link:../victim/TARGET.TXT"},
                     {"SYM2", "link:/etc/passwd"}});
  UnpackInto("IN.ZIP");
  for (const char* name : {"SYM", "SYM2"}) {
    if (fs::exists(fs::symlink_status(Path(std::string("out/") + name)))) {
      EXPECT_FALSE(fs::is_symlink(Path(std::string("out/") + name))) << name << " made a link";
    }
  }
}

TEST_F(HostileArchiveTest, APkzipMemberNamingTheArchiveItselfNeverWritesOverIt) {
  MakeZip("out/IN.ZIP", {{"IN.ZIP", "not the archive"}, {"in.zip", "nor this"}, {"A.TXT", "a"}});
  const std::string before = qvtest::ReadFile(Path("out/IN.ZIP"));
  std::string output;
  HaltCode([&] { output = Unpack("out\\IN.ZIP *.* out\\"); });
  EXPECT_EQ(qvtest::ReadFile(Path("out/IN.ZIP")), before) << output;
}

}  // namespace
}  // namespace qv
