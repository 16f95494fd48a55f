// CAT: the listing lines with their prefixes, the same search as UNPACK,
// settings shown and never applied, PKZIP listings, the log, and nothing on
// disk ever created, truncated or stamped.
#include <gtest/gtest.h>

#include "tests/pack/unpack_fixture.h"

namespace qv {
namespace {

// The tests put a small archive in the fixture's folder, run Cat with a command line and compare
// the text it returns. Run options and typed input have to be set before the call, since Cat works
// from them. Several tests then look at the disk, to show that listing an entry leaves no trace of
// it there.
class CatTest : public UnpackFixture {};

TEST_F(CatTest, ListsEveryEntryWithTwoBlanksAndCounts) {
  WritePack("DATA.QVZ", {Stored("README.TXT", "\\DOCS\\README.TXT", Pattern(1234), FileTimeOf(2018, 1, 15, 9, 5, 0)),
                         Stored("A.TXT", "\\A.TXT", "a")});
  EXPECT_EQ(Cat("DATA.QVZ"),
            "  \\DOCS\\README.TXT 15/01/2018 09:05 1234\n"
            "  \\A.TXT 01/05/2020 10:30 1\n"
            "2 files found\n");
  EXPECT_FALSE(Exists("README.TXT"));
  EXPECT_FALSE(Exists("A.TXT"));
}

// The options and specs are ones that would matter when unpacking: a file already there, a folder
// to make, and an entry named like its own pack.
TEST_F(CatTest, NothingIsCreatedTruncatedOrStampedWhateverTheOutputSpec) {
  WritePack("DATA.QVZ", {Stored("A.TXT", "\\A.TXT", "new"), Stored("DATA.QVZ", "\\DATA.QVZ", "older")});
  qvtest::WriteFile(Path("A.TXT"), "old contents");
  const int64_t before = WriteTimeOf("A.TXT");
  const std::string pack = Read("DATA.QVZ");
  qv::Run.queryOverwrite = true;
  qv::Run.makeFolders = true;
  for (const char* outputSpec : {"", "*.*", "new/", "\\\\*.*"}) {
    std::string out = Cat(std::string("DATA.QVZ *.* ") + outputSpec);
    EXPECT_TRUE(Contains(out, "2 files found\n")) << out;
  }
  EXPECT_EQ(Read("A.TXT"), "old contents");
  EXPECT_EQ(WriteTimeOf("A.TXT"), before);
  EXPECT_EQ(Read("DATA.QVZ"), pack);
  EXPECT_FALSE(Exists("new"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CatTest, AnExplicitSpecListsOnlyTheFirstEntryOfThatKey) {
  WritePack("DATA.QVZ",
            {Stored("README.TXT", "\\ONE\\README.TXT", "1"), Stored("README.TXT", "\\TWO\\README.TXT", "2")});
  EXPECT_EQ(Cat("DATA.QVZ readme.txt"), "  \\ONE\\README.TXT 01/05/2020 10:30 1\n1 files found\n");
  EXPECT_EQ(Cat("DATA.QVZ \\TWO\\*"), "  \\TWO\\README.TXT 01/05/2020 10:30 1\n1 files found\n");
  EXPECT_EQ(Cat("DATA.QVZ NONE.TXT"), "Failed to find file NONE.TXT\n");
}

TEST_F(CatTest, NeverAsksForASpec) {
  WritePack("DATA.QVZ", {Stored("A.TXT", "\\A.TXT", "a")});
  Input("DATA.QVZ\n");
  // Three blanks follow the colon: one ends the prompt and two begin the listing line, as the
  // typed name is not echoed.
  EXPECT_EQ(Cat(""), "ZIP file name:   \\A.TXT 01/05/2020 10:30 1\n1 files found\n");
}

TEST_F(CatTest, SettingsAreShownNotAppliedAndAPackOfOnlySettingsEndsWithZipFileListing) {
  WritePack("DATA.QVZ", {Setting("PRINTER", "LPT1"), Setting("PAPER", "A4")});
  ConfigureIni();
  std::string out = Cat("DATA.QVZ");
  EXPECT_TRUE(Contains(out, "Set PRINTER=LPT1\nSet PAPER=A4\nZip file listing\n")) << out;
  EXPECT_FALSE(Contains(out, "files found")) << out;
  // The ini file still holds nothing but its section heading, so neither setting was written to
  // it.
  EXPECT_EQ(Read("QV.INI"), "[QUORVANE]\n");
}

TEST_F(CatTest, WithALogTheLinesGoThereAndNoFinalLine) {
  WritePack("DATA.QVZ", {Stored("A.TXT", "\\A.TXT", "a")});
  qv::Run.logMode = LogMode::kCreate;
  qv::Run.logFileName = "cat.log";
  EXPECT_EQ(Cat("DATA.QVZ"), "");
  // Closing the log first keeps the check independent of buffered lines.
  CloseLog();
  std::string log = Read("cat.log");
  EXPECT_TRUE(Contains(log, "  \\A.TXT 01/05/2020 10:30 1\n")) << log;
  EXPECT_FALSE(Contains(log, "files found")) << log;
}

TEST_F(CatTest, APkzipArchiveIsListedByItsReaderWhateverTheSpec) {
  qvtest::MakeDirs(Path("src/sub"));
  qvtest::WriteFile(Path("src/m.txt"), "member");
  qvtest::WriteFile(Path("src/sub/n.txt"), "nested");
  qvtest::RunOptions options;
  // Running inside src stores the members as m.txt and sub/n.txt, and -D leaves out an entry for
  // sub, hence a count of 2.
  options.cwd = Path("src");
  options.inputFromDevNull = true;
  ASSERT_EQ(qvtest::RunProgram("/usr/bin/zip", {"-q", "-D", "../A.ZIP", "m.txt", "sub/n.txt"}, options).exitCode, 0);
  std::string out = Cat("A.ZIP NONE.TXT");
  EXPECT_TRUE(Contains(out, "m.txt 6 ")) << out;
  EXPECT_TRUE(Contains(out, "\nsub\\n.txt 6 ")) << out;
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;
  EXPECT_FALSE(Exists("m.txt"));
}

}  // namespace
}  // namespace qv
