// qvzip PACK, ZIP, STORE and VERSION run as a user would: what the program
// writes, its exit code, the volumes on disk and their times. Every pack
// is read back here with the volume reader and expanded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/error_text.h"
#include "config/path_utils.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "tests/pack/pack_fixture.h"
#include "tests/pack/pack_readback.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace {

using qvtest::RunResult;

// File() stamps this time on its files and PackingLine() spells the same moment out as "15/01/2018
// 10:30", so the two must change together. It is UTC, and the expected lines show it without any
// shift of hours.
const int64_t kFileTime = qv::FileTimeOf(2018, 1, 15, 10, 30, 0);

// Each test writes its input into a temporary folder, runs the program there as a child process,
// and checks its output, exit code and volumes. The volumes are read back with the pack library
// inside the test process, whose global state is separate from the child's. That is why the
// fixture resets the layers here, while the child gets its settings through arguments, input and
// environment.
class PackCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetAllLayers();
    // This sets the drives of the test process only. A test that needs drive letters in the
    // program passes QVZIP_DRIVES to the child instead.
    qv::DrivesConfigure("");
    // What reading back says ("Reading OUT.QWA") is not this test's output.
    quiet_ = std::tmpfile();
    qv::Console.output = quiet_;
  }
  void TearDown() override {
    // Console.output still holds quiet_ at this point, so the stream has to stay open until the
    // reset is done. The null check below covers a tmpfile() that failed, since fclose() must not
    // be given null.
    qvtest::ResetAllLayers();
    if (quiet_) std::fclose(quiet_);
  }

  // Runs the program with the temporary folder as its current folder, so the plain names in args
  // are the files that File() made. Another executable can be given in program, which the ZIP test
  // uses to run a copy from a different folder.
  RunResult Qvzip(const std::vector<std::string>& args, const std::string& input = "",
                  const std::map<std::string, std::string>& env = {}, const std::string& program = "") {
    qvtest::RunOptions options;
    options.cwd = dir_.path();
    options.input = input;
    // Empty input means the null device, so a question meets the end of the input at once rather
    // than waiting on the terminal of whoever runs the tests. A test that wants Enter pressed has
    // to pass "\n".
    options.inputFromDevNull = input.empty();
    options.env = env;
    return qvtest::RunProgram(program.empty() ? qvtest::BuildDir() + "/qvzip" : program, args, options);
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  // The full name as the program prints it, for expected output. Path() is the form for opening
  // files.
  std::string ProgramPath(const std::string& name) const { return qv::PathFull(Path(name)); }

  // A file with a fixed last-write time (10:30 on 15 January 2018, UTC).
  void File(const std::string& name, const std::string& bytes) {
    // The bytes go in first and the time is set afterwards, because writing would move the
    // last-write time to now and PackingLine() would no longer match.
    qvtest::WriteFile(Path(name), bytes);
    qv::FsHandle handle = qv::kFsInvalidHandle;
    ASSERT_TRUE(qv::FsOpen(handle, "", Path(name), qv::FsMode::Update));
    ASSERT_TRUE(qv::FsSetWriteTime(handle, kFileTime));
    qv::FsClose(handle);
  }

  // The size is that of the file on disk, not of its packed data, and the date is that of
  // kFileTime. Only files made by File() can match.
  std::string PackingLine(const std::string& name, size_t size) {
    return "Packing " + ProgramPath(name) + " " + std::to_string(size) + " 15/01/2018 10:30\n";
  }

  // Entry names in order ("KEY=value" for settings) and the data of files.
  std::vector<std::string> ReadBack(const std::string& pack, std::vector<std::string>* data = nullptr) {
    std::vector<std::string> names;
    // Reading back works on the global run state of this process, so each call starts from a fresh
    // one, whatever an earlier read in the same test has left.
    qv::ResetRunState();
    for (const qvtest::PackedItem& item : qvtest::ReadBackPack(Path(pack))) {
      // A setting keeps its value in header.path and has no file data. It adds a name but nothing
      // to data, so the two lists line up by index only for packs without settings.
      if (item.setting) {
        names.push_back(item.key + "=" + item.header.path);
        continue;
      }
      names.push_back(item.key);
      EXPECT_EQ(item.header.size, item.data.size()) << item.key;
      if (data) data->push_back(item.data);
    }
    return names;
  }

  // The result counts in the units of kFileTimePerSecond, so callers can compare it directly with
  // PlatformNow().
  int64_t WriteTime(const std::string& name) {
    qv::PlatformFileInfo info;
    EXPECT_EQ(qv::PlatformGetFileInfo(Path(name), info), 0) << name;
    return info.lastWriteTime;
  }

  // GoogleTest builds a new fixture object for every test, so each test gets its own folder. As a
  // member it also outlasts TearDown().
  qvtest::TempDir dir_;
  std::FILE* quiet_ = nullptr;
};

// The output is compared whole, which pins the order of the files, the absence of D.DOC and the
// final count. The empty C.TXT counts like the others and comes back as an entry with no data.
TEST_F(PackCommandTest, ThreeTextFilesAreCounted) {
  File("A.TXT", "alpha\n");
  File("B.TXT", qv::Pattern(20000));
  File("C.TXT", "");
  File("D.DOC", "not this one");
  RunResult r = Qvzip({"PACK", "*.TXT", "OUT.QVZ"});
  EXPECT_EQ(r.out, "Creating OUT.QVZ\n" + PackingLine("A.TXT", 6) + PackingLine("B.TXT", 20000) +
                       PackingLine("C.TXT", 0) + "3 files processed\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(data, (std::vector<std::string>{"alpha\n", qv::Pattern(20000), ""}));
}

// With LOG nothing reaches standard output, and the closing count appears neither there nor in the
// log.
TEST_F(PackCommandTest, WithALogThePackingLinesGoThere) {
  File("A.TXT", "one");
  File("B.TXT", "two");
  RunResult r = Qvzip({"LOG", "RUN.LOG", "PACK", "*.TXT", "OUT.QVZ"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = qvtest::ReadFile(Path("RUN.LOG"));
  // Only the end is compared, which leaves room for whatever the log holds before the first volume
  // is made.
  EXPECT_TRUE(log.ends_with("Creating OUT.QVZ\n" + PackingLine("A.TXT", 3) + PackingLine("B.TXT", 3))) << log;
  EXPECT_EQ(log.find("files processed"), std::string::npos);
  EXPECT_EQ(ReadBack("OUT.QVZ").size(), 2u);
}

TEST_F(PackCommandTest, ASpecThatSelectsNothingWaitsForEnter) {
  File("A.TXT", "a");
  // Two messages are expected: the first gives the full path with a space before its line end, the
  // second the spec as it was typed.
  const std::string notice = "No files matching " + qv::FsJoin(ProgramPath(""), "*.XYZ") + " \n";
  const std::string expected = notice + "No files matching *.XYZ\nErrors found: press return to continue: ";
  // Enter, and the end of the input, both go on.
  EXPECT_EQ(Qvzip({"PACK", "*.XYZ", "OUT.QVZ"}, "\n").out, expected);
  RunResult r = Qvzip({"PACK", "*.XYZ", "OUT.QVZ"});
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.exitCode, 0);
  // No volume is left behind, and the output has no "Creating" line either: the pack file is not
  // made until there is a file to put in it.
  EXPECT_FALSE(qvtest::FileExists(Path("OUT.QVZ")));
  // Typed at the prompt: the line after the command is the answer, not a command.
  r = Qvzip({}, "PACK *.XYZ OUT.QVZ\nHELP\nX\n");
  // The pause swallows the HELP line. Had it been run as a command, its "Options are:" text would
  // show up in the output.
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Options are:"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 0);
}

// A name without wildcards gets "File ... not found" as its second message, where a pattern gets
// "No files matching".
TEST_F(PackCommandTest, AMissingPlainNameIsNamed) {
  RunResult r = Qvzip({"PACK", "NOPE.TXT", "OUT.QVZ"}, "\n");
  EXPECT_EQ(r.out, "No files matching " + ProgramPath("NOPE.TXT") +
                       " \nFile NOPE.TXT not found\nErrors found: press return to continue: ");
  EXPECT_EQ(r.exitCode, 0);
}

// On the second run "*.*" also matches the OUT.QVZ left by the first, so equal output shows that
// the program leaves its own output file out. Equal bytes mean that nothing varying between the
// two runs may go into a pack. EMPTY checks that "*.*" takes names without a dot.
TEST_F(PackCommandTest, PackingTwiceLeavesThePackFileOutAndGivesTheSameBytes) {
  File("A.TXT", qv::Pattern(9000));
  File("B.BIN", std::string(70000, 'b'));
  File("EMPTY", "");
  RunResult first = Qvzip({"PACK", "*.*", "OUT.QVZ"});
  EXPECT_EQ(first.out, "Creating OUT.QVZ\n" + PackingLine("A.TXT", 9000) + PackingLine("B.BIN", 70000) +
                           PackingLine("EMPTY", 0) + "3 files processed\n");
  const std::string bytes = qvtest::ReadFile(Path("OUT.QVZ"));
  RunResult second = Qvzip({"PACK", "*.*", "OUT.QVZ"});
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(qvtest::ReadFile(Path("OUT.QVZ")), bytes);
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), (std::vector<std::string>{"A.TXT", "B.BIN", "EMPTY"}));
  EXPECT_EQ(data, (std::vector<std::string>{qv::Pattern(9000), std::string(70000, 'b'), ""}));
}

// SIZE counts in units of 1024 bytes, so a volume holds 102400. A and B together are 110000 bytes
// and do not fit, so B, below 64 units (65536), moves whole to the next volume. C, at 70000, is
// above that and is split. This needs Pattern() data that hardly compresses: if A and B shrank
// below 102400 together, nothing would move.
TEST_F(PackCommandTest, AtLeastMovesASmallFileAndSplitsALargeOne) {
  const std::string a = qv::Pattern(60000, 1), b = qv::Pattern(50000, 2), c = qv::Pattern(70000, 3);
  File("A.BIN", a);
  File("B.BIN", b);
  File("C.BIN", c);
  RunResult r = Qvzip({"SIZE", "100", "ATLEAST", "64", "PACK", "*.BIN", "OUT.QVZ"});
  // The Packing line of B.BIN comes before "Creating OUT.QWA" although its data ends up in that
  // volume, because the line is written before the file turns out not to fit.
  EXPECT_EQ(r.out, "Creating OUT.QVZ\n" + PackingLine("A.BIN", a.size()) + PackingLine("B.BIN", b.size()) +
                       "Creating OUT.QWA\n" + PackingLine("C.BIN", c.size()) + "Creating OUT.QWB\n" +
                       "3 files processed\n");
  EXPECT_EQ(r.exitCode, 0);
  // Shape() writes an entry as key, length in brackets and segment after "#". The first 11
  // characters are exactly "A.BIN(0)#1:", which leaves out the block sizes that follow.
  EXPECT_EQ(qv::Shape(qv::ParseVolume(Path("OUT.QVZ"))).substr(0, 11), "A.BIN(0)#1:");
  EXPECT_TRUE(qv::Shape(qv::ParseVolume(Path("OUT.QVZ"))).ends_with(" ...(0)#1")) << "moved-entry marker";
  const std::string second = qv::Shape(qv::ParseVolume(Path("OUT.QWA")));
  EXPECT_EQ(second.substr(0, 11), "B.BIN(0)#1:") << second;
  EXPECT_NE(second.find(" C.BIN(0)#1:"), std::string::npos) << second;
  // The number in brackets tells the two end markers apart: 0 where the next entry was moved
  // whole, 1 where the last file goes on in the next volume.
  EXPECT_TRUE(second.ends_with(" ...(1)")) << "split marker: " << second;
  // The rest of C.BIN opens the last volume as segment 2, the number by which the reader knows it
  // as a continuation.
  EXPECT_EQ(qv::Shape(qv::ParseVolume(Path("OUT.QWB"))).substr(0, 11), "C.BIN(0)#2:");
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), (std::vector<std::string>{"A.BIN", "B.BIN", "C.BIN"}));
  EXPECT_EQ(data, (std::vector<std::string>{a, b, c}));
}

// A volume of 20 units is 20480 bytes. Two stored blocks of 8192 take 16384 and leave less than
// 4096 for the third, once headers are counted, so the third block itself is cut across the
// volumes.
TEST_F(PackCommandTest, StoredDataIsSplitLikeCompressedData) {
  const std::string big = qv::Pattern(50000, 4);
  File("BIG.BIN", big);
  RunResult r = Qvzip({"SIZE", "20", "STORE", "BIG.BIN", "OUT.QVZ"});
  EXPECT_EQ(r.out, "Creating OUT.QVZ\n" + PackingLine("BIG.BIN", big.size()) +
                       "Creating OUT.QWA\nCreating OUT.QWB\n1 files processed\n");
  const std::vector<qv::VolumeEntry> first = qv::ParseVolume(Path("OUT.QVZ"));
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(first[0].blocks.size(), 3u);
  EXPECT_EQ(first[0].blocks[0], 8192u);
  EXPECT_EQ(first[0].blocks[1], 8192u);
  EXPECT_LT(first[0].blocks[2], 8192u) << "a partial third block";
  EXPECT_EQ(first[1].length, 1u) << "split marker";
  const std::vector<qv::VolumeEntry> second = qv::ParseVolume(Path("OUT.QWA"));
  ASSERT_GE(second.size(), 1u);
  EXPECT_EQ(second[0].segment, 2);
  // The next volume opens with exactly what was missing. If the first held 4000 bytes of the third
  // block, this one starts with a block of 4192, and full blocks resume after it.
  EXPECT_EQ(second[0].blocks[0], 8192u - first[0].blocks[2]) << "the rest of the third block";
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), std::vector<std::string>{"BIG.BIN"});
  EXPECT_EQ(data, std::vector<std::string>{big});
}

// The data mixes a long run of one letter, which LZW shortens greatly, with pattern data that it
// hardly can. ReadBack() is not told the method, so reading must find it out from the pack.
TEST_F(PackCommandTest, LzwPacksAreReadBack) {
  File("A.TXT", std::string(30000, 'a') + qv::Pattern(30000));
  RunResult r = Qvzip({"LZW", "SIZE", "20", "PACK", "A.TXT", "OUT.QVZ"});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), std::vector<std::string>{"A.TXT"});
  EXPECT_EQ(data, std::vector<std::string>{std::string(30000, 'a') + qv::Pattern(30000)});
}

// Lines before any section and lines under [QUORVANE] become settings, while those under [OTHER]
// are dropped. Keys are stored in capitals and the spaces around "=" go, so "Colour = blue" comes
// back as COLOUR=blue. The INI file still counts as one of the 2 files processed.
TEST_F(PackCommandTest, IniFilesBecomeSettingsAndEndTheRun) {
  File("A.TXT", "text");
  File("SET.INI",
       "Before=top\n"
       "[QUORVANE]\n"
       "Colour = blue\n"
       "[OTHER]\n"
       "Other=no\n");
  RunResult r = Qvzip({"INI", "PACK", "*.*", "OUT.QVZ", "HELP"});
  EXPECT_EQ(r.out, "Creating OUT.QVZ\n" + PackingLine("A.TXT", 4) + "2 files processed\n")
      << "no Packing line for the INI file, and the HELP after it is lost";
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadBack("OUT.QVZ"), (std::vector<std::string>{"A.TXT", "BEFORE=top", "COLOUR=blue"}));
}

TEST_F(PackCommandTest, WithoutASpecPromptAsksUntilAnEmptyLine) {
  File("A.TXT", "a");
  File("B.TXT", "bb");
  // The lines answer in turn: a spec, the pack name, a spec, and the empty line that ends the
  // questions. C.TXT is never read; no such file exists, so reading it would add an error to the
  // output. The pack name is asked for once only.
  RunResult r = Qvzip({"PROMPT", "PACK"}, "A.TXT\nOUT.QVZ\nB.TXT\n\nC.TXT\n");
  EXPECT_EQ(r.out, "File spec for files to be packed: Output ZIP file name: Creating OUT.QVZ\n" +
                       PackingLine("A.TXT", 1) + "File spec for files to be packed: " + PackingLine("B.TXT", 2) +
                       "File spec for files to be packed: 2 files processed\n");
  EXPECT_EQ(ReadBack("OUT.QVZ"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// ZIP looks beside the executable, not in the current folder, so the test runs a copy of the
// program from prog/ while the current folder stays dir_. HERE.TXT must not be picked up.
TEST_F(PackCommandTest, ZipTakesTheFilesFromTheProgramsFolder) {
  qvtest::MakeDirs(Path("prog"));
  qvtest::WriteFile(Path("prog/qvzip"), qvtest::ReadFile(qvtest::BuildDir() + "/qvzip"));
  // The copy is written as plain bytes and has no execute permission until this gives it one.
  ASSERT_EQ(qvtest::RunProgram("/bin/chmod", {"755", Path("prog/qvzip")}).exitCode, 0);
  File("prog/P.TXT", "in the program's folder");
  File("HERE.TXT", "in the current folder");
  RunResult r = Qvzip({"ZIP", "*.TXT", "OUT.QVZ"}, "", {}, Path("prog/qvzip"));
  EXPECT_EQ(r.out, "Creating OUT.QVZ\n" + PackingLine("prog/P.TXT", 23) + "1 files processed\n");
  // The relative pack name is also taken from the program's folder, so the volume is in prog/
  // although the message says just OUT.QVZ.
  EXPECT_EQ(ReadBack("prog/OUT.QVZ"), std::vector<std::string>{"P.TXT"});
}

// In both cases the program explains itself and still ends with exit code 0. The first also shows
// that a name typed with "/" is reported with a backslash.
TEST_F(PackCommandTest, APackFileThatIsNotMadeIsExplained) {
  File("A.TXT", "a");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"PACK", "*.TXT", "NODIR/OUT.QVZ"}, qv::ErrorText(3, "NODIR\\OUT.QVZ") + "\n"},
      // The input ends at the question: no name, and nothing else says so.
      {{"STORE", "A.TXT"}, "Output ZIP file name: No files found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = Qvzip(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exitCode, 0);
  }
}

// Opening a FIFO for reading blocks until something writes to it, so a packer that tried would
// hang here. Under a wildcard the FIFO is passed over without a word.
TEST_F(PackCommandTest, FifosAreNeitherPackedNorWaitedFor) {
  File("A.TXT", "a");
  ASSERT_EQ(qvtest::RunProgram("/usr/bin/mkfifo", {Path("PIPE.TXT")}).exitCode, 0);
  RunResult r = Qvzip({"PACK", "*.TXT", "OUT.QVZ"});
  EXPECT_EQ(r.out, "Creating OUT.QVZ\n" + PackingLine("A.TXT", 1) + "1 files processed\n");
  // Named outright, the FIFO is reported as if it did not exist.
  r = Qvzip({"PACK", "PIPE.TXT", "P2.QVZ"});
  EXPECT_TRUE(r.out.ends_with("File PIPE.TXT not found\nErrors found: press return to continue: ")) << r.out;
}

// The size given in QVZIP_DRIVES is what the program takes as the capacity of the drive, so a full
// one can be had without filling a real disc.
TEST_F(PackCommandTest, FullDrives) {
  qvtest::MakeDirs(Path("d"));
  File("A.TXT", "a");
  File("BIG.BIN", qv::Pattern(100000));
  // Full before the first volume: nothing is written, and it is said so.
  RunResult r = Qvzip({"PACK", "*.TXT", "D:\\OUT.QVZ"}, "", {{"QVZIP_DRIVES", "D=" + Path("d") + ",fixed,size=512"}});
  EXPECT_EQ(r.out, "Not enough disc space\nNot enough disc space\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(qvtest::FileExists(Path("d/OUT.QVZ")));
  // Full in the middle of a volume: no room for the next one.
  r = Qvzip({"STORE", "BIG.BIN", "D:\\OUT.QVZ"}, "", {{"QVZIP_DRIVES", "D=" + Path("d") + ",fixed,size=40960"}});
  EXPECT_TRUE(r.out.ends_with("Not enough disc space\n")) << r.out;
  // Running out once a volume has been started ends the run with exit code 101, unlike the case
  // above, where nothing had been written and the code is 0.
  EXPECT_EQ(r.exitCode, 101);
}

// The version becomes a time of day: 1.12 sets the last volume to 01:12:00 on the current date. At
// 20480 bytes a volume the 50000 bytes need three, so OUT.QWB is the last, and the two before it
// must keep their real write times, within 120 seconds of now.
TEST_F(PackCommandTest, VersionStampsOnlyTheLastVolume) {
  File("BIG.BIN", qv::Pattern(50000));
  RunResult r = Qvzip({"VERSION", "1.12", "SIZE", "20", "PACK", "BIG.BIN", "OUT.QVZ"});
  EXPECT_TRUE(r.out.ends_with("Creating OUT.QWB\nSetting version number 1.12\n1 files processed\n")) << r.out;
  const int64_t now = qv::PlatformNow();
  for (const char* earlier : {"OUT.QVZ", "OUT.QWA"}) {
    EXPECT_LT(std::abs(WriteTime(earlier) - now), 120 * qv::kFileTimePerSecond) << earlier << " is not stamped";
  }
  qv::SystemTime today, stamped;
  ASSERT_TRUE(qv::PlatformFileTimeToSystemTime(now, today));
  ASSERT_TRUE(qv::PlatformFileTimeToSystemTime(WriteTime("OUT.QWB"), stamped));
  EXPECT_EQ(std::vector<int>({stamped.year, stamped.month, stamped.day, stamped.hour, stamped.minute, stamped.second}),
            std::vector<int>({today.year, today.month, today.day, 1, 12, 0}));
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), std::vector<std::string>{"BIG.BIN"});
  EXPECT_EQ(data, std::vector<std::string>{qv::Pattern(50000)});
}

TEST_F(PackCommandTest, VersionMinutesAboveSixtyAndIllegalVersions) {
  File("A.TXT", "a");
  RunResult r = Qvzip({"VERSION", "1.75", "PACK", "A.TXT", "OUT.QVZ"});
  EXPECT_EQ(r.out, "Creating OUT.QVZ\n" + PackingLine("A.TXT", 1) + "Setting version number 1.75\n1 files processed\n");
  qv::SystemTime stamped;
  ASSERT_TRUE(qv::PlatformFileTimeToSystemTime(WriteTime("OUT.QVZ"), stamped));
  // For 1.75 the 75 minutes pass the hour: 75 - 60 leaves minute 15, the hour stays 1, and second
  // 2 sets the result apart from a plain 01:15:00.
  EXPECT_EQ(std::vector<int>({stamped.hour, stamped.minute, stamped.second}), std::vector<int>({1, 15, 2}));

  // An illegal version is reported before any volume is made, and the pack is then written in full
  // without a stamp.
  r = Qvzip({"VERSION", "1.2.3", "PACK", "A.TXT", "NEW.QVZ"});
  EXPECT_EQ(r.out, "Illegal version number\nCreating NEW.QVZ\n" + PackingLine("A.TXT", 1) + "1 files processed\n");
  EXPECT_LT(std::abs(WriteTime("NEW.QVZ") - qv::PlatformNow()), 120 * qv::kFileTimePerSecond) << "not stamped";
  EXPECT_EQ(ReadBack("NEW.QVZ"), std::vector<std::string>{"A.TXT"});
}

// Every box and line that volumes, PACK and UNPACK write, each in its own
// words, met in the runs that make it. Numbers that depend on the host are
// left between the pieces.
TEST_F(PackCommandTest, MessagesAndBoxesOfPackingAndUnpackingReadWordForWord) {
  File("A.TXT", "alpha\n");
  File("BIG.BIN", qv::Pattern(50000));
  File("PACKLIST", "A.TXT\nBIG.BIN\n");
  // The list names one file that exists and one that does not, so the same list gives the
  // partly-failed messages of both PACK and UNPACK.
  File("HALFLIST", "A.TXT\nNONE.TXT\n");
  File("SET.INI", "[QUORVANE]\nColour=blue\n");
  for (const char* folder : {"a", "d", "e", "old", "u"}) qvtest::MakeDirs(Path(folder));
  const std::vector<std::vector<std::string>> setup = {
      {"SIZE", "20", "STORE", "^PACKLIST", "SPLIT.QVZ"},  // volumes SPLIT.QVZ, .QWA and .QWB
      {"STORE", "A.TXT", "TWO.QVZ"},
      {"INI", "PACK", "SET.INI", "SET.QVZ"},
  };
  for (const std::vector<std::string>& args : setup) ASSERT_EQ(Qvzip(args).exitCode, 0) << args.back();
  // Only the first volume goes to drive A, so unpacking from there has to ask for diskette 2.
  qvtest::WriteFile(Path("a/OUT.QVZ"), qvtest::ReadFile(Path("SPLIT.QVZ")));
  // The same first volume under a name that has no following volumes, which makes UNPACK ask for
  // the next file by name. The case answers with TWO.QVZ, whose segment does not fit.
  qvtest::WriteFile(Path("ALONE.QVZ"), qvtest::ReadFile(Path("SPLIT.QVZ")));
  // SELF.QVZ will hold an entry that is itself named SELF.QVZ. Extracting it to the current folder
  // would write over the pack being read, so the program has to ask for another name.
  qvtest::WriteFile(Path("old/SELF.QVZ"), qvtest::ReadFile(Path("TWO.QVZ")));
  ASSERT_EQ(Qvzip({"STORE", "old/SELF.QVZ", "SELF.QVZ"}).exitCode, 0);
  // A database file titled OTHER, holding nothing.
  qvtest::WriteFile(Path("OTHER.QVZ"), std::string("QUORVANE OTHER\r\n\x1A\x03") + std::string(5, '\0') + "\x03" +
                                           "END" + std::string(2, '\0'));
  // A.TXT recorded one byte larger than it is.
  std::string sized = qvtest::ReadFile(Path("TWO.QVZ"));
  // The middle byte of this item is the recorded size, 6 for "alpha\n". Making it 7 leaves the
  // data as it was, so UNPACK finds a file one byte shorter than recorded.
  const size_t sizeItem = sized.find(std::string("\x07\x06\x08", 3));
  ASSERT_NE(sizeItem, std::string::npos);
  sized[sizeItem + 1] = 7;
  qvtest::WriteFile(Path("SIZED.QVZ"), sized);

  // The three drives lead to different ends: A is removable and brings up the request for a
  // diskette, D has ample room, and E is too small for even the first volume.
  const std::string drives = "A=" + Path("a") + ",removable,size=65536;D=" + Path("d") +
                             ",fixed,size=1048576;E=" + Path("e") + ",fixed,size=512";
  const std::string big = ProgramPath("BIG.BIN");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::vector<std::string> texts;  // in the output, standard error, or the log RUN.LOG
  };
  // All cases run in one folder, so files that one leaves in u/ are there for the next. Volume
  // names count up through the letters with a carry, QVZ to QWA to QWB; Z.ZZZ has nothing left to
  // carry into, hence "Unable to increment name". Cases that end at an unanswered diskette
  // question expect a code other than 0.
  const Case cases[] = {
      // Volume output and PACK.
      {{"DEBUG", "SIZE", "20", "STORE", "BIG.BIN", "D:\\OUT.QVZ"},
       "",
       0,
       {"Filespec=BIG.BIN mask= path=" + ProgramPath("") + "\n", "D: cluster size 512 space 1048576\n",
        "Creating D:\\OUT.QVZ\n", PackingLine("BIG.BIN", 50000), "space=20480 used ", " clustersize=512\n",
        "Closing output file\n", "Creating D:\\OUT.QWA\n", "Closing output\n", "1 files processed\n"}},
      {{"SIZE", "20", "STORE", "BIG.BIN", "Z.ZZZ"}, "", 101, {"Unable to increment name\n"}},
      {{"PACK", "A.TXT", "E:\\OUT.QVZ"}, "", 0, {"Not enough disc space\n"}},
      {{"STORE", "BIG.BIN", "A:\\NEW.QVZ"}, "", 101, {" | Please insert a new diskette in drive A and press Enter\n"}},
      {{"PACK"},
       "A.TXT\n",
       0,
       {"File spec for files to be packed: Output ZIP file name: File spec for files to be packed: No files found\n"}},
      {{"PACK", "*.XYZ", "X.QVZ"}, "", 0, {"\nNo files matching *.XYZ\nErrors found: press return to continue: "}},
      {{"PACK", "NOPE.TXT", "X.QVZ"}, "", 0, {"\nFile NOPE.TXT not found\n"}},
      {{"PACK", "^HALFLIST", "X.QVZ"}, "", 0, {"Some files not found\n"}},
      {{"DEBUG", "PACK", "TWO.*", "TWO.QVZ"}, "", 0, {"Ignoring ZIP file TWO.QVZ\n"}},
      // Volume input and UNPACK.
      {{"DEBUG", "UNPACK", "SPLIT.QVZ", "BIG.BIN", "u/"},
       "",
       0,
       {"Press return\n", "inspec=BIG.BIN outspec=u\\*.*\n", "skip " + ProgramPath("A.TXT") + "\n", "Key BIG.BIN at ",
        "Creating file u\\BIG.BIN\n", "getblock of size 8192(8192)\n", "Reading SPLIT.QWA\n",
        big + " 15/01/2018 10:30\n", "Eof=TRUE wild=FALSE\n", "1 files found\n"}},
      {{"UNPACK"}, "TWO.QVZ\n", 0, {"ZIP file name: File spec for files to be extracted: "}},
      {{"UNPACK", "OTHER.QVZ"}, "", 0, {"OTHER.QVZ is not a Quorvane ZIP file\n"}},
      {{"UNPACK", "ALONE.QVZ", "*.*", "u/"},
       "TWO.QVZ\n",
       199,
       {"Name of next ZIP file: ", "Wrong ZIP file\nRead segment 1 of " + ProgramPath("A.TXT"),
        "Want segment 2 of " + big}},
      {{"UNPACK", "A:\\OUT.QVZ", "*.*", "u/"}, "", 199, {" | Please insert diskette 2 in drive A and press Enter\n"}},
      {{"UNPACK", "TWO.QVZ", "^HALFLIST", "u/"},
       "",
       0,
       {"Commands being read from HALFLIST\n", "Creating file u\\A.TXT\n", "Failed to find file NONE.TXT\n"}},
      {{"UNPACK", "TWO.QVZ", "*.XYZ"}, "", 0, {"Failed to find any files matching *.XYZ\n"}},
      {{"NEW", "UNPACK", "TWO.QVZ", "A.TXT"},
       "",
       0,
       {"BOX File A.TXT exists. OK to overwrite? | \n", "skipping A.TXT\n"}},
      {{"UNPACK", "SPLIT.QWA", "*.*", "u/"}, "", 0, {"*** SPLIT.QWA contains ZIP file segment 2 of file BIG.BIN\n"}},
      {{"UNPACK", "SELF.QVZ"}, "u/SELF.BIN\n", 0, {"file has same name as ZIP file - give another name: "}},
      {{"UNPACK", "SIZED.QVZ", "*.*", "u/"},
       "",
       0,
       {" | *** File size recorded as 7 but file is 6 bytes. Press return \n"}},
      {{"CAT", "SET.QVZ"}, "", 0, {"Zip file listing\n"}},
      {{"LOG", "RUN.LOG", "UNPACK", "TWO.QVZ", "*.*", "u/"},
       "",
       0,
       {"Unzipping " + ProgramPath("TWO.QVZ") + " to " + ProgramPath("") + "\n", "Creating file u\\A.TXT\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    // An earlier log is removed first, so that a text found in RUN.LOG can only come from this
    // run.
    std::remove(Path("RUN.LOG").c_str());
    RunResult r = Qvzip(c.args, c.input, {{"QVZIP_DRIVES", drives}});
    // Output, errors and log are searched as one string, so a case does not pin down which of them
    // carries a text.
    const std::string seen =
        r.out + "|" + r.err + "|" + (qvtest::FileExists(Path("RUN.LOG")) ? qvtest::ReadFile(Path("RUN.LOG")) : "");
    EXPECT_EQ(r.exitCode, c.exitCode) << seen;
    // Each text is looked for on its own from the start, so their order is not checked, unlike in
    // the tests above that compare the whole output.
    for (const std::string& text : c.texts) EXPECT_NE(seen.find(text), std::string::npos) << text << "\nin\n" << seen;
  }
}

}  // namespace
