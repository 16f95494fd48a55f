// qvzip and qvzipx running UNPACK, UNZIP and CAT: output and exit codes,
// logs, the program's own folder, a missing volume, damaged packs and a
// method the run does not accept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qvtest::RunResult;

// Runs start in the test's own folder unless a test names another, so relative pack names and
// output folders refer to it. Most tests call PackData first and then examine what a second run
// makes of DATA.QVZ.
class UnpackCommandTest : public ::testing::Test {
 protected:
  RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                const std::string& cwd = "") {
    qvtest::RunOptions options;
    options.cwd = cwd.empty() ? dir_.path() : cwd;
    options.input = input;
    // With no input given, a question from the program meets end of input. The test of the missing
    // volume relies on this.
    options.inputFromDevNull = input.empty();
    return qvtest::RunProgram(program, args, options);
  }
  RunResult Qvzip(const std::vector<std::string>& args, const std::string& input = "", const std::string& cwd = "") {
    return Run(qvtest::BuildDir() + "/qvzip", args, input, cwd);
  }
  RunResult Qvzipx(const std::vector<std::string>& args, const std::string& cwd = "") {
    return Run(qvtest::BuildDir() + "/qvzipx", args, "", cwd);
  }

  // DATA.QVZ of src/A.TXT and src/B.TXT, packed by qvzip with the method keywords.
  void PackData(const std::vector<std::string>& method = {"PACK"}) {
    qvtest::MakeDirs(dir_ / "src");
    qvtest::WriteFile(dir_ / "src/a.txt", "alpha\n");
    // 30000 bytes stored without packing exceed a limit of SIZE 20, which is 20 * 1024 = 20480
    // bytes. That is how other tests get a second volume.
    qvtest::WriteFile(dir_ / "src/b.txt", std::string(30000, 'b'));
    std::vector<std::string> args = method;
    args.push_back("src/*.*");
    args.push_back("DATA.QVZ");
    RunResult r = Qvzip(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }

  std::string Read(const std::string& name) { return qvtest::ReadFile(dir_ / name); }

  qvtest::TempDir dir_;
};

TEST_F(UnpackCommandTest, UnpackWithoutFurtherArgumentsWritesEveryFileHere) {
  PackData();
  qvtest::MakeDirs(dir_ / "out");
  RunResult r = Qvzip({"UNPACK", "../DATA.QVZ"}, "", dir_ / "out");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Creating file A.TXT\n"), std::string::npos) << r.out;
  // "2 files found" and its line end are 14 characters, so this also checks that the count is the
  // last thing written.
  EXPECT_EQ(r.out.substr(r.out.size() - 14), "2 files found\n") << r.out;
  // The source was a.txt; the unpacked name is in upper case.
  EXPECT_EQ(Read("out/A.TXT"), "alpha\n");
  EXPECT_EQ(Read("out/B.TXT"), std::string(30000, 'b'));
  EXPECT_EQ(r.err, "");
}

TEST_F(UnpackCommandTest, LogAndToTakeTheLinesAndTheCountLineIsLeftOut) {
  PackData();
  qvtest::MakeDirs(dir_ / "out");
  RunResult r = Qvzip({"TO", "run.log", "UNPACK", "DATA.QVZ", "*.TXT", "out/", "CAT", "DATA.QVZ"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // With a log in use, the lines of both commands go to the file and the console stays empty.
  EXPECT_EQ(r.out, "");
  // TO makes the log afresh for each work command: CAT's lines remain.
  std::string log = Read("run.log");
  EXPECT_NE(log.find("Unzipping "), std::string::npos) << log;
  EXPECT_NE(log.find("  \\"), std::string::npos) << log;
  // This line belongs to UNPACK, whose log was replaced when CAT began.
  EXPECT_EQ(log.find("Creating file"), std::string::npos) << log;
  EXPECT_EQ(log.find("files found"), std::string::npos) << log;

  // LOG of an existing file appends: both commands' lines remain.
  qvtest::WriteFile(dir_ / "run2.log", "earlier\n");
  r = Qvzip({"LOG", "run2.log", "UNPACK", "DATA.QVZ", "*.TXT", "out/", "CAT", "DATA.QVZ"});
  log = Read("run2.log");
  // Searching backwards from position 0 can match only at the start, so this tests that the old
  // text is still the beginning of the file.
  EXPECT_EQ(log.rfind("earlier\n", 0), 0u) << log;
  // The folder was typed as out/ but is reported with a backslash.
  EXPECT_NE(log.find("Creating file out\\A.TXT\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  \\"), std::string::npos) << log;
}

TEST_F(UnpackCommandTest, UnzipWritesNextToTheProgram) {
  PackData();
  const fs::path bin = dir_.path() + "/bin";
  fs::create_directories(bin);
  // UNZIP writes to the program's folder, so the program is copied to keep the output out of the
  // build directory.
  fs::copy_file(qvtest::BuildDir() + "/qvzip", bin / "qvzip");
  RunResult r = Run((bin / "qvzip").string(), {"UNZIP", dir_ / "DATA.QVZ", "A.TXT"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(qvtest::ReadFile((bin / "A.TXT").string()), "alpha\n");
  // The run started in this folder, so a file here would mean that UNZIP had treated its target
  // like UNPACK does.
  EXPECT_FALSE(fs::exists(dir_ / "A.TXT"));
}

TEST_F(UnpackCommandTest, TheExtractOnlyProgramShowsItsMessagesAsBoxes) {
  PackData({"LZW", "PACK"});
  qvtest::MakeDirs(dir_ / "out");
  // The empty argument fills the place of the output spec. Without it the second UNPACK would be
  // taken as that spec and not as a command.
  RunResult r = Qvzipx({"UNPACK", "../DATA.QVZ", "*.*", "", "UNPACK", "../DATA.QVZ", "NONE"}, dir_ / "out");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Read("out/B.TXT"), std::string(30000, 'b'));
  EXPECT_NE(r.out.find("Creating file B.TXT\n"), std::string::npos) << r.out;
  // The message stands where the title usually is, and the text behind the separator is empty. A
  // spec that matches nothing is reported but leaves the exit code at 0.
  EXPECT_EQ(r.err, "BOX 2 files found | \nBOX Failed to find file NONE. | \n");
}

TEST_F(UnpackCommandTest, AMissingNextVolumeEndsTheRunWith199) {
  PackData({"SIZE", "20", "STORE"});
  // Checks the premise: if the pack had not been split, removing the volume would prove nothing.
  ASSERT_TRUE(fs::exists(dir_ / "DATA.QWA"));
  fs::remove(dir_ / "DATA.QWA");
  qvtest::MakeDirs(dir_ / "out");
  RunResult r = Qvzip({"UNPACK", "DATA.QVZ", "*.*", "out/"});
  EXPECT_EQ(r.exitCode, 199) << r.out << r.err;
  // The program asks for the volume, and as the input is at its end the run stops with 199.
  EXPECT_NE(r.out.find("Name of next ZIP file: "), std::string::npos) << r.out;
}

TEST_F(UnpackCommandTest, ThePackFileItselfIsNeverWrittenOver) {
  PackData();
  qvtest::MakeDirs(dir_ / "old");
  // A pack is needed that contains a file with the pack's own name. The first pack is copied to
  // old, packed into NEW.QVZ, and that is then renamed to DATA.QVZ.
  fs::copy_file(dir_ / "DATA.QVZ", dir_ / "old/DATA.QVZ");
  RunResult r = Qvzip({"PACK", "old/*.*", "NEW.QVZ"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  fs::rename(dir_ / "NEW.QVZ", dir_ / "DATA.QVZ");
  const std::string pack = Read("DATA.QVZ");
  // The input line answers the question for another name.
  r = Qvzip({"UNPACK", "DATA.QVZ"}, "COPY.QVZ\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The typed answer is not echoed, so the next message follows the question on the same line.
  EXPECT_NE(r.out.find("file has same name as ZIP file - give another name: Creating file COPY.QVZ\n"),
            std::string::npos)
      << r.out;
  // The open pack must be unchanged byte for byte, and its member must have arrived whole under
  // the new name.
  EXPECT_EQ(Read("DATA.QVZ"), pack);
  EXPECT_EQ(Read("COPY.QVZ"), Read("old/DATA.QVZ"));
}

TEST_F(UnpackCommandTest, DamagedOrTruncatedPacksEndTheRunWithTheErrorReport) {
  PackData({"LZW", "PACK"});
  std::string pack = Read("DATA.QVZ");
  // The search starts at the stored name, so an equal byte before it is skipped. If the name is
  // missing, the inner search gives npos, the outer one then gives npos as well, and the ASSERT
  // below catches both.
  const size_t data = pack.find("\xCE", pack.find("a.txt"));  // the first entry's data list
  ASSERT_NE(data, std::string::npos);
  std::string damaged = pack;
  damaged[data + 2] = 0;  // the first code is no clear code
  qvtest::WriteFile(dir_ / "BAD.QVZ", damaged);
  RunResult r = Qvzip({"UNPACK", "BAD.QVZ"});
  EXPECT_EQ(r.exitCode, 1);
  // The 39 characters end just after the first letter behind the module name; what follows is not
  // compared.
  EXPECT_EQ(r.err.substr(0, 39), "Exception EInvalidRFF in module qvzip a") << r.err;
  EXPECT_NE(r.err.find("\nIllegal code\n"), std::string::npos) << r.err;

  // This pack is cut without regard to its structure, so the test asks for the kind of exception
  // and not for a position.
  qvtest::WriteFile(dir_ / "CUT.QVZ", pack.substr(0, pack.size() / 2));
  r = Qvzip({"UNPACK", "CUT.QVZ"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("Exception EInvalidRFF", 0), 0u) << r.err;
}

// A pack that ends right after one of its entries, or inside the key of the
// next: every file before the cut is whole and has its stored time and
// attributes, and the damage is reported where the next entry is read.
TEST_F(UnpackCommandTest, APackCutAfterAnEntryFinishesThatFileFirst) {
  // Both sources get the same time in whole seconds, so the unpacked files can be compared with it
  // for equality.
  const auto stamp = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1516012200)));
  const std::vector<std::pair<std::string, std::string>> files = {{"A.TXT", "alpha\n"},
                                                                  {"B.TXT", std::string(30000, 'b')}};
  qvtest::MakeDirs(dir_ / "src");
  for (const auto& [name, bytes] : files) {
    qvtest::WriteFile(dir_ / ("src/" + name), bytes);
    fs::last_write_time(dir_ / ("src/" + name), stamp);
  }
  // A.TXT loses every write permission while B.TXT keeps its own. One file of each kind shows that
  // the attribute is taken from the entry and is not the same for all.
  fs::permissions(dir_ / "src/A.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The explicit lengths keep the zero bytes, at which a plain literal would end. END is a
  // separate literal because E and D are hex digits and would be read as part of \x03. The whole
  // is 2 + 3 + 2 = 7 bytes.
  const std::string trailer = std::string("\0\x03", 2) + "END" + std::string(2, '\0');
  const std::vector<std::vector<std::string>> methods = {{"STORE"}, {"LZW", "PACK"}, {"PACK"}};
  for (const std::vector<std::string>& method : methods) {
    // Each method must create its pack anew and not meet the one from the round before.
    fs::remove(dir_ / "DATA.QVZ");
    std::vector<std::string> args = method;
    args.insert(args.end(), {"src/*.TXT", "DATA.QVZ"});
    ASSERT_EQ(Qvzip(args).exitCode, 0);
    const std::string pack = Read("DATA.QVZ");
    // The last cut removes exactly these 7 bytes, so they have to be at the end of the pack.
    ASSERT_EQ(pack.substr(pack.size() - trailer.size()), trailer);
    // Finds the start of the second entry: a byte 5, the five characters of the name, a zero byte
    // and CF. The length 7 keeps the zero byte, and the 5 is a literal of its own because the B
    // would continue its hex number.
    const size_t second = pack.find("\x05" + std::string("B.TXT\0\xCF", 7));
    ASSERT_NE(second, std::string::npos);
    // Where the pack ends, and how many files before it are whole.
    const std::pair<size_t, size_t> cuts[] = {{second, 1}, {second + 3, 1}, {pack.size() - trailer.size(), 2}};
    // The first cut falls right before the second entry. The next keeps 3 of its bytes, the 5 and
    // "B.", and so ends inside the key. The last loses just the trailer, which leaves both files
    // whole.
    for (const auto& [length, whole] : cuts) {
      SCOPED_TRACE(method.front() + " cut at " + std::to_string(length));
      // Method and length together name the folder, so no run can find files of another.
      const std::string out = dir_ / ("out" + method.front() + std::to_string(length));
      qvtest::MakeDirs(out);
      qvtest::WriteFile(dir_ / "CUT.QVZ", pack.substr(0, length));
      RunResult r = Qvzip({"UNPACK", "../CUT.QVZ"}, "", out);
      EXPECT_EQ(r.exitCode, 1) << r.out;
      EXPECT_EQ(r.err.rfind("Exception EInvalidRFF", 0), 0u) << r.err;
      // Bytes are counted from 0, so a pack of 120 bytes is reported at byte 119, its last one.
      EXPECT_NE(r.err.find("\nUnexpected EOF at byte " + std::to_string(length - 1) + "\n"), std::string::npos)
          << r.err;
      // A finished file must not be reported as having the wrong size, although the pack breaks
      // off behind it.
      EXPECT_EQ(r.out.find("File size recorded"), std::string::npos) << r.out;
      for (size_t i = 0; i < files.size(); ++i) {
        const fs::path file = fs::path(out) / files[i].first;
        // A file behind the cut must not exist at all, not even empty.
        if (i >= whole) {
          EXPECT_FALSE(fs::exists(file)) << file;
          continue;
        }
        EXPECT_EQ(qvtest::ReadFile(file), files[i].second);
        EXPECT_EQ(fs::last_write_time(file), stamp) << file;
        const bool readOnly = (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
        // Only the first file, A.TXT, was made read-only before packing.
        EXPECT_EQ(readOnly, i == 0) << file;
      }
    }
  }
}

TEST_F(UnpackCommandTest, AMethodAboveTheAcceptedOneEndsTheRunWith224) {
  PackData();
  // LZW in front of UNPACK lowers the accepted version to 2, while the default method wrote a pack
  // of version 3. The same pack opens without that word, as the tests above show.
  RunResult r = Qvzip({"LZW", "UNPACK", "DATA.QVZ"});
  EXPECT_EQ(r.exitCode, 224);
  EXPECT_NE(r.out.find("Database version is 3 but this program handles only version 2"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.rfind("Runtime error 224 at ", 0), 0u) << r.err;
}

TEST_F(UnpackCommandTest, CatListsASplitPacksSecondVolumeWithTheSegmentNumber) {
  PackData({"SIZE", "20", "STORE"});
  RunResult r = Qvzip({"CAT", "DATA.QWA"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string b = "\\src\\b.txt ";
  ASSERT_GT(r.out.size(), 2u);
  // The listing begins with the number of this volume, although it is opened directly and not by
  // way of the first.
  EXPECT_EQ(r.out.substr(0, 2), "2 ") << r.out;
  EXPECT_NE(r.out.find(b), std::string::npos) << r.out;
  // The size is that of the whole file, not of the part in this volume. The count is 1 because
  // a.txt lies entirely in the first volume.
  EXPECT_NE(r.out.find(" 30000\n1 files found\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A new user's first run: a tree zipped with zip -r, unpacked with MD into out/
// (one folder for all) and, with MD, below the current folder (the tree kept);
// CAT lists every member, a name holding ESC and a line feed escaped.
TEST_F(UnpackCommandTest, AZipOfAFolderTreeUnpacksFullyAndItsListingCannotDriveTheTerminal) {
  // The empty folder has no file that would cause it to be created, so it can come only from its
  // own member in the archive.
  qvtest::MakeDirs(dir_ / "tree/docs/empty");
  qvtest::WriteFile(dir_ / "tree/a.txt", "alpha\n");
  qvtest::WriteFile(dir_ / "tree/docs/b.txt", std::string(70000, 'b'));
  qvtest::WriteFile(dir_ / "tree/docs/\x1b[31mred\nline.txt", "red");
  RunResult zipped = Run("/usr/bin/zip", {"-q", "-r", "TREE.ZIP", "tree"});
  ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
  // Control characters appear as a caret and a letter: ^[ is ESC and ^J is the line feed. In
  // ^[[31m the second bracket is therefore part of the name itself.
  const std::string skipped =
      "BOX Quorvane | TREE.ZIP: 1 member was not written (1 with a name no file can have (error 123)), "
      "the first: tree\\docs\\^[[31mred^Jline.txt\n";

  RunResult r = Qvzip({"MD", "UNPACK", "TREE.ZIP", "*.*", "out/"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The count covers three folders and three files, so it includes the member that could not be
  // written.
  EXPECT_EQ(r.out, "6 files found\n");
  EXPECT_EQ(r.err, skipped);
  // With an output folder given, the files land directly in it, without tree or docs.
  EXPECT_EQ(Read("out/a.txt"), "alpha\n");
  EXPECT_EQ(Read("out/b.txt"), std::string(70000, 'b'));

  qvtest::MakeDirs(dir_ / "here");
  r = Qvzip({"MD", "UNPACK", "../TREE.ZIP"}, "", dir_ / "here");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "6 files found\n");
  EXPECT_EQ(r.err, "BOX Quorvane | ..\\" + skipped.substr(15));
  EXPECT_EQ(Read("here/tree/a.txt"), "alpha\n");
  EXPECT_EQ(Read("here/tree/docs/b.txt"), std::string(70000, 'b'));
  EXPECT_TRUE(fs::is_directory(dir_ / "here/tree/docs/empty"));

  RunResult cat = Qvzip({"CAT", "TREE.ZIP"});
  EXPECT_EQ(cat.exitCode, 0) << cat.err;
  // A raw ESC would let a stored name send commands to the terminal, so the listing must hold
  // none.
  EXPECT_EQ(cat.out.find('\x1b'), std::string::npos) << cat.out;
  EXPECT_NE(cat.out.find("tree\\docs\\^[[31mred^Jline.txt 3 "), std::string::npos) << cat.out;
  EXPECT_NE(cat.out.find("tree\\docs\\b.txt 70000 "), std::string::npos) << cat.out;
}

TEST_F(UnpackCommandTest, ASelfExtractorOfBzip2MembersIsListedAndUnpackedByBothPrograms) {
  qvtest::MakeDirs(dir_ / "tree");
  qvtest::WriteFile(dir_ / "tree/a.txt", "alpha\n");
  qvtest::WriteFile(dir_ / "tree/b.txt", std::string(70000, 'b'));
  ASSERT_EQ(Run("/usr/bin/zip", {"-q", "-r", "-Z", "bzip2", "TREE.ZIP", "tree"}).exitCode, 0);
  // A program in front, the archive's offsets left as they were; its
  // members bzip2, which both programs read.
  const std::string stub = "MZ" + std::string(5000, '\x90');
  // The stub is 2 + 5000 = 5002 bytes long, so every offset recorded in the archive is 5002 too
  // low. The programs have to allow for that to find the members.
  qvtest::WriteFile(dir_ / "SETUP.EXE", stub + Read("TREE.ZIP"));

  for (const char* program : {"qvzip", "qvzipx"}) {
    SCOPED_TRACE(program);
    // Without this the second program would pass on the files that the first one wrote.
    fs::remove_all(dir_ / "out");
    RunResult r = Run(qvtest::BuildDir() + "/" + program, {"MD", "UNPACK", "SETUP.EXE", "*.*", "out/"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    EXPECT_EQ(Read("out/a.txt"), "alpha\n");
    EXPECT_EQ(Read("out/b.txt"), std::string(70000, 'b'));
  }
  RunResult cat = Qvzip({"CAT", "SETUP.EXE"});
  EXPECT_EQ(cat.exitCode, 0) << cat.err;
  // The listing finds the members behind the stub too, and gives the unpacked size.
  EXPECT_NE(cat.out.find("tree\\b.txt 70000 "), std::string::npos) << cat.out;
}

}  // namespace
