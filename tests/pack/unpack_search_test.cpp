// UNPACK's search: arguments and their defaults, explicit and wildcard
// specs, stored-path specs, list files and their return to the first
// entry, setting entries, the reader choice and the closing lines.
#include <gtest/gtest.h>

#include "tests/pack/unpack_fixture.h"

namespace qv {
namespace {

// Each test builds a small pack, runs the UNPACK command on one argument line and compares the
// console text, the files written and the boxes shown. Unpack returns only what that call printed,
// so one test can make several runs and check each by itself. Options set in Run, files already
// written and the queues boxes_ and answers_ carry over from one run to the next within a test.
// Entries stored without a time read back as 01/05/2020 10:30, which is where the dates in the
// expected lines come from.
class UnpackSearchTest : public UnpackFixture {
 protected:
  // A.TXT, B.TXT, C.TXT in that order, each holding its own name.
  void PackAbc() {
    // Stored paths carry a folder that the keys lack, so the expected lines show which of the two
    // is printed and which names the file. One byte of data each gives the size 1 in those lines.
    WritePack("DATA.QVZ", {Stored("A.TXT", "\\D\\A.TXT", "a"), Stored("B.TXT", "\\D\\B.TXT", "b"),
                           Stored("C.TXT", "\\D\\C.TXT", "c")});
  }
};

TEST_F(UnpackSearchTest, NoFurtherArgumentsUnpacksEveryEntryUnderItsKeyAndCounts) {
  // Day 15 cannot be a month, and hour 9 and minute 5 need a leading zero, so the expected
  // 15/01/2018 09:05 fixes both the order and the padding.
  const int64_t t = FileTimeOf(2018, 1, 15, 9, 5, 0);
  // The second entry is cut into three blocks, 8192 + 8192 + 3616 bytes, and its path differs from
  // its key in case, so the created name must come from the key.
  WritePack("DATA.QVZ", {Stored("README.TXT", "\\DOCS\\README.TXT", "read me", t),
                         Stored("DATA.BIN", "\\DOCS\\SUB\\data.bin", Pattern(20000), t)});
  std::string out = Unpack("DATA.QVZ");
  EXPECT_EQ(out,
            "\\DOCS\\README.TXT 15/01/2018 09:05 7\n"
            "Creating file README.TXT\n"
            "\\DOCS\\SUB\\data.bin 15/01/2018 09:05 20000\n"
            "Creating file DATA.BIN\n"
            "2 files found\n");
  EXPECT_EQ(Read("README.TXT"), "read me");
  EXPECT_EQ(Read("DATA.BIN"), Pattern(20000));
  EXPECT_EQ(qv::Run.errorCount, 0);
  EXPECT_FALSE(qv::Run.endOfInput);
  EXPECT_EQ(qv::Run.packFileName, "DATA.QVZ");
}

TEST_F(UnpackSearchTest, AnExplicitSpecTakesTheFirstEntryOfThatNameOnly) {
  // README.TXT comes first, to be taken wrongly if a spec without extension matched every
  // extension. Were the search to go on after the first README, the file would hold "second" and
  // the count would be 2.
  WritePack("DATA.QVZ", {Stored("README.TXT", "\\A\\README.TXT", "with extension"),
                         Stored("README", "\\A\\README", "first"), Stored("README", "\\B\\README", "second")});
  std::string out = Unpack("DATA.QVZ README");
  EXPECT_EQ(Read("README"), "first");
  EXPECT_FALSE(Exists("README.TXT"));
  EXPECT_TRUE(Contains(out, "1 files found\n")) << out;
}

TEST_F(UnpackSearchTest, AnExplicitSpecThatFindsNothingIsReportedWithoutCountLine) {
  PackAbc();
  // Comparing the whole output also proves that no count line follows the message.
  EXPECT_EQ(Unpack("DATA.QVZ README"), "Failed to find file README.\n");
  EXPECT_EQ(qv::Run.errorCount, 1);
  EXPECT_EQ(Unpack("DATA.QVZ *.DOC"), "Failed to find any files matching *.DOC\n");
  EXPECT_EQ(Unpack("DATA.QVZ ?.DOC"), "Failed to find any files matching ?.DOC\n");
}

TEST_F(UnpackSearchTest, WildcardSpecTakesEveryMatchInPackOrderAndTheLaterOfTwoKeysWins) {
  WritePack("DATA.QVZ", {Stored("A.TXT", "\\ONE\\A.TXT", "one"), Stored("B.DOC", "\\ONE\\B.DOC", "doc"),
                         Stored("A.TXT", "\\TWO\\A.TXT", "two")});
  qvtest::MakeDirs(Path("out"));
  std::string out = Unpack("DATA.QVZ *.TXT out/");
  // The path line of the second A.TXT follows directly on the creation of the first, so B.DOC
  // between them leaves no line.
  EXPECT_TRUE(Contains(out, "Creating file out\\A.TXT\n\\TWO\\A.TXT")) << out;
  EXPECT_EQ(Read("out/A.TXT"), "two");
  EXPECT_FALSE(Exists("out/B.DOC"));
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;
}

TEST_F(UnpackSearchTest, NewAsksBeforeTheSecondEntryOverwritesTheFirst) {
  WritePack("DATA.QVZ", {Stored("A.TXT", "\\ONE\\A.TXT", "one"), Stored("A.TXT", "\\TWO\\A.TXT", "two")});
  qvtest::MakeDirs(Path("out"));
  qv::Run.queryOverwrite = true;
  answers_ = {false};
  std::string out = Unpack("DATA.QVZ *.TXT out/");
  EXPECT_EQ(boxes_, std::vector<std::string>{"File out\\A.TXT exists. OK to overwrite?"});
  EXPECT_TRUE(Contains(out, "skipping out\\A.TXT\n")) << out;
  EXPECT_EQ(Read("out/A.TXT"), "one");
  // The entry refused by the answer No is still counted.
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;

  // out/A.TXT is left from the run before, so now both entries ask. With one answer fewer the
  // second question would get No from the empty queue and the file would not end as "two".
  answers_ = {true, true};
  boxes_.clear();
  Unpack("DATA.QVZ *.TXT out/");
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(Read("out/A.TXT"), "two");
}

TEST_F(UnpackSearchTest, SpecWithABackslashMatchesStoredPathsAndTheirSubfolders) {
  // Besides the plain match, B.TXT tests lower case and a subfolder, F.TXT blanks around the path,
  // and D.TXT a folder that merely begins with the same letters.
  WritePack("DATA.QVZ", {Stored("A.TXT", "\\DOCS\\A.TXT", "a"), Stored("B.TXT", "\\docs\\sub\\b.txt", "b"),
                         Stored("C.TXT", "\\OTHER\\C.TXT", "c"), Stored("D.TXT", "\\DOCSX\\D.TXT", "d"),
                         Stored("E.DOC", "\\DOCS\\E.DOC", "e"), Stored("F.TXT", "  \\DOCS\\F.TXT  ", "f")});
  std::string out = Unpack("DATA.QVZ \\DOCS\\*.TXT");
  EXPECT_TRUE(Exists("A.TXT"));
  EXPECT_TRUE(Exists("B.TXT"));
  EXPECT_TRUE(Exists("F.TXT"));
  EXPECT_FALSE(Exists("C.TXT"));
  EXPECT_FALSE(Exists("D.TXT"));
  EXPECT_FALSE(Exists("E.DOC"));
  EXPECT_TRUE(Contains(out, "3 files found\n")) << out;
}

TEST_F(UnpackSearchTest, DoubledBackslashPutsEveryFileBackIntoItsStoredFolder) {
  const std::string root = ProgramPath("tree");
  // Paths under root lead back into tree, whatever the output spec says; the relative path of
  // R.TXT is placed below out instead.
  WritePack("DATA.QVZ", {Stored("A.TXT", root + "\\x\\a.txt", "a"), Stored("B.TXT", root + "\\x\\y\\b.txt", "b"),
                         Stored("R.TXT", "rel\\r.txt", "r")});
  // The folders must exist beforehand, since makeFolders is not set in this test.
  qvtest::MakeDirs(Path("tree/x/y"));
  qvtest::MakeDirs(Path("out/rel"));
  Unpack("DATA.QVZ * out\\\\*.*");
  EXPECT_EQ(Read("tree/x/A.TXT"), "a");
  EXPECT_EQ(Read("tree/x/y/B.TXT"), "b");
  EXPECT_EQ(Read("out/rel/R.TXT"), "r");
}

TEST_F(UnpackSearchTest, MissingFoldersAreMadeWithMdOnly) {
  const std::string root = ProgramPath("tree");
  WritePack("DATA.QVZ", {Stored("A.TXT", root + "\\x\\a.txt", "a"), Stored("B.TXT", root + "\\x\\y\\b.txt", "b")});
  std::string out = Unpack("DATA.QVZ * \\\\*.*");
  EXPECT_FALSE(Exists("tree"));
  EXPECT_TRUE(Contains(
      out, ErrorText(3, root + "\\x\\A.TXT") + ": folder " + root + "\\x\\ not found (MD before UNPACK makes it)\n"))
      << out;
  // Both entries count as found although neither could be written.
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;
  qv::Run.makeFolders = true;
  Unpack("DATA.QVZ * \\\\*.*");
  EXPECT_EQ(Read("tree/x/A.TXT"), "a");
  EXPECT_EQ(Read("tree/x/y/B.TXT"), "b");
}

TEST_F(UnpackSearchTest, ListFileLinesAreSearchedOnFromTheLastEntryAndAgainAfterAMiss) {
  PackAbc();
  // The first line takes A.TXT, and the second passes B.TXT to reach C.TXT. On the third the word
  // starting with % is passed over and b.txt is the spec, but nothing is left after C.TXT, so it
  // misses. That miss sends the search back to the start, where the last line finds A.TXT again:
  // three files and one error.
  qvtest::WriteFile(Path("names.lst"), "a.txt\nC.TXT ignored words\n%skipped b.txt\nA.TXT\n");
  std::string out = Unpack("DATA.QVZ ^names.lst");
  EXPECT_EQ(out,
            "Commands being read from names.lst\n"
            "\\D\\A.TXT 01/05/2020 10:30 1\nCreating file A.TXT\n"
            "\\D\\C.TXT 01/05/2020 10:30 1\nCreating file C.TXT\n"
            "Failed to find file B.TXT\n"
            "\\D\\A.TXT 01/05/2020 10:30 1\nCreating file A.TXT\n"
            "3 files found\n")
      << out;
  EXPECT_FALSE(Exists("B.TXT"));
  EXPECT_EQ(qv::Run.errorCount, 1);
  EXPECT_FALSE(qv::Run.endOfInput);
}

TEST_F(UnpackSearchTest, AnEmptyLineEndsTheListAndAWildcardLineTakesOneEntry) {
  PackAbc();
  // The first two lines take A.TXT and B.TXT in turn; the empty line stops the reading before
  // C.TXT is seen.
  qvtest::WriteFile(Path("names.lst"), "*.TXT\n*.TXT\n\nC.TXT\n");
  std::string out = Unpack("DATA.QVZ ^names.lst");
  EXPECT_TRUE(Exists("A.TXT"));
  EXPECT_TRUE(Exists("B.TXT"));
  EXPECT_FALSE(Exists("C.TXT"));
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;
}

TEST_F(UnpackSearchTest, AListFileThatCannotBeOpenedIsTakenAsASpec) {
  PackAbc();
  std::string out = Unpack("DATA.QVZ ^B.TXT");
  // The first output line reports the name without its caret; the same name then serves as the
  // spec.
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), ErrorText(2, "B.TXT") + "\n");
  EXPECT_EQ(Read("B.TXT"), "b");
  EXPECT_FALSE(Exists("A.TXT"));
}

TEST_F(UnpackSearchTest, ASpecAndAPackNameAreAskedForWhenMissing) {
  PackAbc();
  Input("DATA.QVZ\nb.txt\n");
  std::string out = Unpack("");
  // The two prompts are 15 and 37 characters long, and the 53rd is the backslash that opens the
  // path line of the entry found.
  EXPECT_EQ(out.substr(0, 53), "ZIP file name: File spec for files to be extracted: \\");
  EXPECT_EQ(Read("B.TXT"), "b");
  EXPECT_TRUE(qv::Run.promptForMore);

  // Cleared by hand because the run above set it; a run that gets no pack name must leave it
  // false.
  qv::Run.promptForMore = false;
  Input("");
  EXPECT_EQ(Unpack(""), "ZIP file name: ");
  EXPECT_FALSE(qv::Run.promptForMore);
}

TEST_F(UnpackSearchTest, AnEmptyAnswerForTheSpecSearchesNothing) {
  PackAbc();
  Input("DATA.QVZ\n\n");
  // Unlike a spec that finds nothing, an empty one does get a count line.
  EXPECT_EQ(Unpack(""), "ZIP file name: File spec for files to be extracted: 0 files found\n");
  EXPECT_FALSE(Exists("A.TXT"));
}

TEST_F(UnpackSearchTest, APackOfOnlySettingsAppliesThemAndWritesNoCountLine) {
  WritePack("DATA.QVZ", {Setting("PRINTER", "LPT1"), Setting("PAPER", "A4  ")});
  ConfigureIni();
  std::string out = Unpack("DATA.QVZ");
  EXPECT_TRUE(Contains(out, "Set PRINTER=LPT1\nSet PAPER=A4\n")) << out;
  // rfind from position 0 tests that the output starts with this line, ahead of the settings.
  EXPECT_EQ(out.rfind("Updating " + ProgramPath("QV.INI") + "\n", 0), 0u) << out;
  EXPECT_FALSE(Contains(out, "files found")) << out;
  std::string ini = Read("QV.INI");
  EXPECT_TRUE(Contains(ini, "PRINTER=LPT1")) << ini;
  EXPECT_TRUE(Contains(ini, "PAPER=A4")) << ini;
}

TEST_F(UnpackSearchTest, SettingsAndFilesAreCountedApart) {
  WritePack("DATA.QVZ", {Setting("PRINTER", "LPT1"), Stored("A.TXT", "\\A.TXT", "a")});
  ConfigureIni();
  std::string out = Unpack("DATA.QVZ");
  EXPECT_TRUE(Contains(out, "Set PRINTER=LPT1\n\\A.TXT")) << out;
  EXPECT_TRUE(Contains(out, "1 files found\n")) << out;
  // A spec with an extension takes no setting.
  out = Unpack("DATA.QVZ *.TXT");
  EXPECT_FALSE(Contains(out, "PRINTER")) << out;
}

TEST_F(UnpackSearchTest, APackNamedOtherThanQvzIsTriedAsPkzipFirst) {
  PackAbc();
  // Only the name changes and the content stays a database pack, so finding three files shows that
  // the PKZIP attempt falls back to the database reader.
  std::filesystem::rename(Path("DATA.QVZ"), Path("DATA.PAK"));
  std::string out = Unpack("DATA.PAK");
  EXPECT_TRUE(Contains(out, "3 files found\n")) << out;
  EXPECT_EQ(Read("C.TXT"), "c");
  EXPECT_EQ(qv::Run.packFileName, "DATA.PAK");
  // With this extension a missing pack gives a zero count, where a missing QVZ file gives an error
  // line and no count.
  EXPECT_EQ(Unpack("MISSING.PAK"), "0 files found\n");
}

TEST_F(UnpackSearchTest, APkzipArchiveIsUnpackedByItsReader) {
  qvtest::MakeDirs(Path("src"));
  qvtest::WriteFile(Path("src/m.txt"), "member");
  qvtest::RunOptions options;
  options.cwd = Path("src");
  options.inputFromDevNull = true;
  // zip runs inside src so that the member is stored as plain m.txt, and the archive lands one
  // folder up, where Unpack looks for it.
  ASSERT_EQ(qvtest::RunProgram("/usr/bin/zip", {"-q", "../A.ZIP", "m.txt"}, options).exitCode, 0);
  qvtest::MakeDirs(Path("out"));
  EXPECT_EQ(Unpack("A.ZIP *.* out/"), "1 files found\n");
  EXPECT_EQ(Read("out/m.txt"), "member");
}

TEST_F(UnpackSearchTest, AMissingOrForeignPackFileIsReportedWithoutCountLine) {
  EXPECT_EQ(Unpack("NONE.QVZ"), ErrorText(2, "NONE.QVZ") + "\n");
  qvtest::WriteFile(Path("TEXT.QVZ"), "not a database");
  std::string out = Unpack("TEXT.QVZ");
  EXPECT_FALSE(Contains(out, "files found")) << out;
}

TEST_F(UnpackSearchTest, WithALogTheLinesGoThereAndNoCountLineIsWritten) {
  PackAbc();
  qv::Run.logMode = LogMode::kCreate;
  qv::Run.logFileName = "run.log";
  std::string out = Unpack("DATA.QVZ B.TXT");
  EXPECT_EQ(out, "");
  // The log is closed before it is read, so that the file holds everything written to it.
  CloseLog();
  std::string log = Read("run.log");
  EXPECT_TRUE(Contains(log, "Unzipping " + ProgramPath("DATA.QVZ") + " to " + PathFull("") + "\n")) << log;
  EXPECT_TRUE(Contains(log, "\\D\\B.TXT 01/05/2020 10:30 1\nCreating file B.TXT\n")) << log;
  EXPECT_FALSE(Contains(log, "files found")) << log;

  // LOG of an existing file appends; a miss still goes to the console.
  qv::Run.logMode = LogMode::kAppend;
  out = Unpack("DATA.QVZ X.TXT");
  EXPECT_EQ(out, "Failed to find file X.TXT\n");
  CloseLog();
  log = Read("run.log");
  EXPECT_TRUE(Contains(log, "Creating file B.TXT\n")) << log;
  // The first and last position differ only when the heading stands there twice, once for each
  // run, so the second run did not replace the log.
  EXPECT_NE(log.find("Unzipping "), log.rfind("Unzipping ")) << log;
}

TEST_F(UnpackSearchTest, DebugShowsTheSearch) {
  PackAbc();
  qv::Run.debugMode = true;
  std::string out = Unpack("DATA.QVZ B.TXT");
  EXPECT_TRUE(Contains(out, "Press return\ninspec=B.TXT outspec=*.*\n")) << out;
  EXPECT_TRUE(Contains(out, "skip \\D\\A.TXT\n")) << out;
  EXPECT_TRUE(Contains(out, "Eof=TRUE wild=FALSE\n")) << out;
  // The newline right after the minutes matters: in debug mode this line ends without the size
  // that the normal listing adds.
  EXPECT_TRUE(Contains(out, "\\D\\B.TXT 01/05/2020 10:30\n")) << out;
}

}  // namespace
}  // namespace qv
