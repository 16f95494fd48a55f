// One file entry: its output name, the question when it names the pack file
// itself, keys that are no plain names, folders that are missing or in the
// way, the size check, and the time and attributes it is given.
#include <gtest/gtest.h>

#include "tests/pack/unpack_fixture.h"

namespace qv {
namespace {

// Hand-made entries are unpacked to follow one entry from its key to the finished file: the key is
// checked, the output name built, the file written, its size compared and its time and attributes
// set. Two plain tests call the key check and the name building directly, and the rest go through
// Unpack and look at both its output and the disk. An entry that is passed over still counts in
// the final line, and the search normally goes on to the next one; a wrong size in a wild search
// is the exception.
class UnpackEntryTest : public UnpackFixture {};

// The string is new on every call, so anything carried from one case to the next could only come
// from BuildOutputName itself.
std::string OutputNameFor(const std::string& key, const std::string& storedPath, const std::string& outputSpec) {
  std::string name;
  BuildOutputName(name, key, storedPath, outputSpec);
  return name;
}

struct OutputNameCase {
  const char* key;
  const char* storedPath;
  const char* outputSpec;
  const char* expected;
};

// The name comes from the key and only the folder from the stored path, so B.TXT stored as DOCS\B
// gives DOCS\B.TXT. Two backslashes in the spec are the marker. With C:\OUT\\*.* a stored
// DOCS\README.TXT goes below C:\OUT, but \DOCS\README.TXT starts at the root and replaces C:\OUT
// altogether. A stored drive does the same, as D:X\C shows.
TEST(OutputNameForTest, TheKeyUnderTheOutputSpecOrTheStoredFolderInPlaceOfTheMarker) {
  const OutputNameCase cases[] = {
      {"README.TXT", "\\DOCS\\README.TXT", "*.*", "README.TXT"},
      {"README.TXT", "\\DOCS\\README.TXT", "C:\\OUT\\*.*", "C:\\OUT\\README.TXT"},
      {"README.TXT", "\\DOCS\\README.TXT", "*.BAK", "README.BAK"},
      {"README.TXT", "\\DOCS\\README.TXT", "C:\\OUT\\\\*.*", "\\DOCS\\README.TXT"},
      {"README.TXT", "DOCS\\README.TXT", "C:\\OUT\\\\*.*", "C:\\OUT\\DOCS\\README.TXT"},
      {"README.TXT", "DOCS\\README.TXT", "\\\\*.*", "DOCS\\README.TXT"},
      {"README.TXT", "README.TXT", "OUT\\\\*.*", "OUT\\README.TXT"},
      {"README", "\\DOCS\\README", "*.*", "README."},
      {"QUARTERLY-FIGURES-FOR-THE-BOARD", "\\Quarterly-Figures-For-The-Board-2017.XLS", "*.*",
       "QUARTERLY-FIGURES-FOR-THE-BOARD."},
      // Entries in turn: the same folder under another spec, another folder
      // under the same spec, and names with "/" whose folder depends on them.
      {"A.TXT", "DOCS\\A.TXT", "OUT\\\\*.*", "OUT\\DOCS\\A.TXT"},
      {"B.TXT", "DOCS\\B", "OUT\\\\*.*", "OUT\\DOCS\\B.TXT"},
      {"B.TXT", "DOCS\\B", "NEW\\\\*.*", "NEW\\DOCS\\B.TXT"},
      {"B.TXT", "DOCSX\\B", "NEW\\\\*.*", "NEW\\DOCSX\\B.TXT"},
      {"C.TXT", "D:X\\C", "NEW\\\\*.*", "D:X\\C.TXT"},
      {"C.TXT", "D:C", "NEW\\\\*.*", "D:C.TXT"},
      {"C.TXT", "a.b/c.d", "NEW\\\\*.*", "NEW\\a.b/\\C.TXT"},
      {"C.TXT", "a.b/c", "NEW\\\\*.*", "NEW\\C.TXT"},
      {"C.TXT", "x\\a.b/c", "NEW\\\\*.*", "NEW\\x\\C.TXT"},
      {"C.TXT", "x\\a.b/c.d", "NEW\\\\*.*", "NEW\\x\\a.b/\\C.TXT"},
  };
  // The cases run in table order, which matters for the later ones: they change the folder or the
  // spec against the case before.
  for (const OutputNameCase& c : cases) {
    EXPECT_EQ(OutputNameFor(c.key, c.storedPath, c.outputSpec), c.expected) << c.key << " " << c.outputSpec;
  }
}

// A leading, inner or trailing single dot is accepted, and so is an inner blank. Separators, a
// colon, two dots in a row, a lone dot, blanks alone and an empty key are refused.
TEST(IsPlainKeyTest, KeysThatReachAnotherFolderAreNoPlainNames) {
  for (const char* key : {"A.TXT", "README", "A B.TXT", ".PROFILE", "X."}) EXPECT_TRUE(IsPlainKey(key)) << key;
  for (const char* key : {"..\\A.TXT", "SUB\\A.TXT", "\\A.TXT", "A/B", "C:A.TXT", "..", ".", "A..B", "...", "  ", ""}) {
    EXPECT_FALSE(IsPlainKey(key)) << key;
  }
}

TEST_F(UnpackEntryTest, KeysThatAreNoPlainNamesAreListedAndPassedOverWithALine) {
  // The folder out/in has to exist for the second key to be a real test: from out/,
  // in\..\..\E2.TXT leads through it and back up to the fixture's own folder, where the check for
  // E2.TXT looks.
  qvtest::MakeDirs(Path("out/in"));
  WritePack("DATA.QVZ", {Stored("..\\EVIL.TXT", "\\EVIL.TXT", "x"), Stored("in\\..\\..\\E2.TXT", "\\E2.TXT", "x"),
                         Stored("/tmp/E3.TXT", "\\E3.TXT", "x"), Stored("..", "\\E4", "x"),
                         Stored("GOOD.TXT", "\\GOOD.TXT", "good")});
  std::string out = Unpack("DATA.QVZ *.* out/");
  for (const char* key : {"..\\EVIL.TXT", "in\\..\\..\\E2.TXT", "/tmp/E3.TXT", ".."}) {
    EXPECT_TRUE(Contains(out, std::string("*** ") + key + " is not a file name - skipped\n")) << out;
  }
  EXPECT_EQ(Read("out/GOOD.TXT"), "good");
  EXPECT_FALSE(Exists("EVIL.TXT"));
  EXPECT_FALSE(Exists("E2.TXT"));
  EXPECT_FALSE(Exists("/tmp/E3.TXT"));
  EXPECT_TRUE(Contains(out, "5 files found\n")) << out;
  // The folder-restoring form takes the stored folder, never the key's.
  qvtest::MakeDirs(Path("r/x"));
  // Joined to the stored folder r\x, this key would lead to r/EVIL.TXT. The second check shows
  // that the entry is skipped outright, not written under the key's last part.
  WritePack("DATA.QVZ", {Stored("..\\EVIL.TXT", ProgramPath("r\\x\\EVIL.TXT"), "x")});
  out = Unpack("DATA.QVZ * \\\\*.*");
  EXPECT_TRUE(Contains(out, "is not a file name - skipped")) << out;
  EXPECT_FALSE(Exists("r/EVIL.TXT"));
  EXPECT_FALSE(Exists("r/x/EVIL.TXT"));
}

TEST_F(UnpackEntryTest, ALongNameComesBackUnderItsKeyWithTheStoredPathListed) {
  Files({{"src/Quarterly-Figures-For-The-Board-2017.XLS", "figures"}});
  Pack("src/*.* DATA.QVZ");
  std::string out = Unpack("DATA.QVZ");
  EXPECT_TRUE(Contains(out, ProgramPath("src") + "\\Quarterly-Figures-For-The-Board-2017.XLS ")) << out;
  // The key stops after 31 characters and has no extension, so the announced name ends in a dot.
  // The file on disk is found without that dot.
  EXPECT_TRUE(Contains(out, "Creating file QUARTERLY-FIGURES-FOR-THE-BOARD.\n")) << out;
  EXPECT_EQ(Read("QUARTERLY-FIGURES-FOR-THE-BOARD"), "figures");
}

TEST_F(UnpackEntryTest, AnOlderCopyOfThePackFileIsWrittenUnderAnotherNameNeverOverIt) {
  WritePack("DATA.QVZ", {Stored("DATA.QVZ", "\\OLD\\DATA.QVZ", "older pack"), Stored("A.TXT", "\\A.TXT", "a")});
  const std::string pack = Read("DATA.QVZ");
  Input("COPY.QVZ\n");
  std::string out = Unpack("DATA.QVZ");
  EXPECT_TRUE(Contains(out, "file has same name as ZIP file - give another name: Creating file COPY.QVZ\n")) << out;
  EXPECT_EQ(Read("COPY.QVZ"), "older pack");
  EXPECT_EQ(Read("DATA.QVZ"), pack);
  EXPECT_EQ(Read("A.TXT"), "a");

  // The pack named with its folder and in other letter case is the same file.
  Input("data.qvz\n");
  // The answer names the pack again in small letters, so it is refused with error 32 and the entry
  // is given up.
  out = Unpack(Path("data.qvz") + " DATA.QVZ");
  EXPECT_TRUE(Contains(out, "give another name: " + ErrorText(32, "data.qvz") + "\n")) << out;
  EXPECT_EQ(Read("DATA.QVZ"), pack);
  // Nobody there to answer.
  Input("");
  // With no input the answer is an empty name, which ends in error 1 and leaves the pack as it
  // was.
  out = Unpack("DATA.QVZ DATA.QVZ");
  EXPECT_TRUE(Contains(out, "give another name: " + ErrorText(1, "") + "\n")) << out;
  EXPECT_EQ(Read("DATA.QVZ"), pack);
  // Through a folder and back, quoted, or with dots and blanks a full name
  // drops: still the pack file.
  for (const std::string spec : {"sub\\..\\*.*", "\"*.*\"", "DATA.QVZ.", "\"DATA.QVZ. \""}) {
    Input("");
    out = Unpack("DATA.QVZ DATA.QVZ " + spec);
    EXPECT_TRUE(Contains(out, "file has same name as ZIP file")) << spec << "\n" << out;
    EXPECT_EQ(Read("DATA.QVZ"), pack) << spec;
  }
}

TEST_F(UnpackEntryTest, AMissingOutputFolderOrAFolderInTheWayPassesTheEntryOver) {
  WritePack("DATA.QVZ", {Stored("A.TXT", "\\A.TXT", "a"), Stored("B.TXT", "\\B.TXT", "b")});
  // The missing folder is reported for each entry in turn, and both still count as found.
  std::string out = Unpack("DATA.QVZ *.* nowhere/");
  EXPECT_TRUE(
      Contains(out, ErrorText(3, "nowhere\\A.TXT") + ": folder nowhere\\ not found (MD before UNPACK makes it)\n"))
      << out;
  EXPECT_TRUE(
      Contains(out, ErrorText(3, "nowhere\\B.TXT") + ": folder nowhere\\ not found (MD before UNPACK makes it)\n"))
      << out;
  EXPECT_FALSE(Contains(out, "Creating file")) << out;
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;

  // A folder named A.TXT blocks only that entry: error 5 is shown and B.TXT is still written.
  qvtest::MakeDirs(Path("A.TXT"));
  out = Unpack("DATA.QVZ");
  EXPECT_TRUE(Contains(out, ErrorText(5, "A.TXT") + "\n")) << out;
  EXPECT_EQ(Read("B.TXT"), "b");

  qv::Run.makeFolders = true;
  // Neither made nor made/deep exists yet, so both levels have to be created.
  Unpack("DATA.QVZ *.* made/deep/");
  EXPECT_EQ(Read("made/deep/A.TXT"), "a");
}

TEST_F(UnpackEntryTest, ARecordedSizeOtherThanTheDataShowsTheBoxKeepsTheFileAndEndsTheWildSearch) {
  RawEntry shorter = Stored("SHORT.TXT", "\\SHORT.TXT", "only this");
  // The data is 9 bytes against a recorded 100. The other entry errs the opposite way, with 18
  // bytes against 4, and neither is cut or padded to the recorded size.
  shorter.size = 100;
  RawEntry longer = Stored("LONG.TXT", "\\LONG.TXT", "more than recorded");
  longer.size = 4;
  WritePack("DATA.QVZ", {shorter, Stored("NEXT.TXT", "\\NEXT.TXT", "next"), longer});
  std::string out = Unpack("DATA.QVZ");
  EXPECT_EQ(boxes_, std::vector<std::string>{"*** File size recorded as 100 but file is 9 bytes. Press return "});
  EXPECT_EQ(Read("SHORT.TXT"), "only this");
  EXPECT_EQ(WriteTimeOf("SHORT.TXT"), EntryTime());
  // NEXT.TXT lies directly after the wrong entry and is not reached, so the count stays at 1.
  EXPECT_FALSE(Exists("NEXT.TXT"));
  EXPECT_TRUE(Contains(out, "1 files found\n")) << out;

  // Read from a list file, the search goes on.
  boxes_.clear();
  // The boxes were cleared just before, so the count of 2 below belongs to this run alone: one box
  // for each name in the list.
  qvtest::WriteFile(Path("names.lst"), "SHORT.TXT\nLONG.TXT\n");
  Unpack("DATA.QVZ ^names.lst");
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_.back(), "*** File size recorded as 4 but file is 18 bytes. Press return ");
  EXPECT_EQ(Read("LONG.TXT"), "more than recorded");
}

TEST_F(UnpackEntryTest, TheFileGetsTheEntrysTimeAndReadOnlyAttribute) {
  RawEntry ro = Stored("RO.TXT", "\\RO.TXT", "read only", FileTimeOf(1999, 12, 31, 23, 59, 58));
  ro.attributes = kAttrReadOnly | kAttrArchive;
  // The odd second would be lost if times were rounded to two seconds, as FAT does.
  RawEntry rw = Stored("RW.TXT", "\\RW.TXT", "writable", FileTimeOf(2030, 6, 1, 0, 0, 1));
  WritePack("DATA.QVZ", {ro, rw});
  // The old text is longer than "writable", so leftover bytes would show up if the file were
  // overwritten without being shortened.
  qvtest::WriteFile(Path("RW.TXT"), "an older file, longer than the new one");
  std::filesystem::permissions(
      Path("RW.TXT"),
      std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write,
      std::filesystem::perm_options::remove);
  Unpack("DATA.QVZ");
  EXPECT_EQ(Read("RO.TXT"), "read only");
  EXPECT_EQ(WriteTimeOf("RO.TXT"), FileTimeOf(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(std::filesystem::status(Path("RO.TXT")).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
  // A read-only file in the way is not replaced.
  EXPECT_EQ(Read("RW.TXT"), "an older file, longer than the new one");
  // Once the file is writable again the same entry replaces it, with its own time, and leaves it
  // writable as the entry has no read-only attribute.
  std::filesystem::permissions(Path("RW.TXT"), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  Unpack("DATA.QVZ RW.TXT");
  EXPECT_EQ(Read("RW.TXT"), "writable");
  EXPECT_EQ(WriteTimeOf("RW.TXT"), FileTimeOf(2030, 6, 1, 0, 0, 1));
  EXPECT_NE(std::filesystem::status(Path("RW.TXT")).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
}

TEST_F(UnpackEntryTest, AContinuationPieceIsReportedAndPassedOver) {
  RawEntry piece = Stored("BIG.DAT", "\\BIG.DAT", "tail of the file");
  // Segment 2 marks the entry as a later piece of BIG.DAT. It is listed with its own 16 bytes and
  // counted, but no file is made from it, and SMALL.DAT after it is unpacked as usual.
  piece.segment = 2;
  WritePack("DATA.QWA", {piece, Stored("SMALL.DAT", "\\SMALL.DAT", "small")});
  std::string out = Unpack("DATA.QWA");
  EXPECT_TRUE(
      Contains(out, "\\BIG.DAT 01/05/2020 10:30 16\n*** DATA.QWA contains ZIP file segment 2 of file BIG.DAT\n"))
      << out;
  EXPECT_FALSE(Exists("BIG.DAT"));
  EXPECT_EQ(Read("SMALL.DAT"), "small");
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;
}

}  // namespace
}  // namespace qv
