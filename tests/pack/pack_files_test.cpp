// PACK in the test process: specs from the line and the console, the
// messages, the three methods, volumes, moved and split files, INI files
// as settings, files that change under the packer, and full disks. Every
// pack written is read back and expanded.
#include "pack/pack_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "config/error_text.h"
#include "files/listing_format.h"
#include "platform/clock.h"
#include "platform/host_calls.h"
#include "shell/line_reader.h"
#include "shell/log_file.h"
#include "tests/pack/pack_fixture.h"
#include "tests/pack/pack_readback.h"

namespace qv {
namespace {

// Host-call hooks: one file (by the end of its host path) vanishes or
// cannot be opened when the packer opens it, or fails while it is read.
struct InputFault {
  std::string suffix;   // "/B.TXT"
  bool vanish = false;  // removed just before it is opened
  int openError = 0;    // the open fails with this errno
  int readError = 0;    // reads of it fail with this errno ...
  int goodReads = 0;    // ... after this many good ones
  // Set by FaultOpen when the matching file opens; FaultRead compares against it. It starts as -1,
  // which no successful open returns.
  int fd = -1;
  // The default calls the hooks forward to; InstallFault fills it in, so a case leaves it empty.
  HostCallTable real{};
};
// The hooks are plain functions without a context argument, so the planned fault lives here.
// FaultOpen and FaultRead change it while the packer runs: the descriptor is recorded and the good
// reads are counted down.
InputFault fault;

// An empty suffix matches nothing, which keeps the hooks quiet after SetUp has cleared the fault.
// The size check must come before the compare, because the unsigned subtraction would wrap for a
// path shorter than the suffix. The leading slash in "/B.TXT" keeps a name such as AB.TXT from
// matching.
bool IsFaultPath(const char* path) {
  const std::string p = path;
  return !fault.suffix.empty() && p.size() >= fault.suffix.size() &&
         p.compare(p.size() - fault.suffix.size(), fault.suffix.size(), fault.suffix) == 0;
}

int FaultOpen(int dirfd, const char* path, int flags, unsigned mode) {
  if (IsFaultPath(path)) {
    // After the unlink the code falls through to the real open, so the packer gets the host's own
    // "no such file" error and not an invented one.
    if (fault.vanish) fault.real.unlink(path);
    if (fault.openError) {
      errno = fault.openError;
      return -1;
    }
  }
  int fd = fault.real.open(dirfd, path, flags, mode);
  if (fd >= 0 && IsFaultPath(path)) fault.fd = fd;
  return fd;
}

int64_t FaultRead(int fd, void* buffer, size_t count) {
  if (fd == fault.fd && fault.readError) {
    // The count stays at 0 once used up, so later reads of the file fail as well. With goodReads =
    // 1 the first read goes through and the second one fails.
    if (fault.goodReads == 0) {
      errno = fault.readError;
      return -1;
    }
    --fault.goodReads;
  }
  return fault.real.read(fd, buffer, count);
}

// The real table is filled in after the copy, since the assignment overwrites the whole record. It
// comes from the defaults and not from the current table, so installing a second fault cannot make
// a hook forward to itself.
void InstallFault(const InputFault& wanted) {
  fault = wanted;
  fault.real = HostCallDefaults();
  hostCallState.table.open = FaultOpen;
  hostCallState.table.read = FaultRead;
}

// The time File() gives its files; with the zone set to UTC0 it appears as the "15/01/2018 10:30"
// that PackingLine expects.
const int64_t kFileTime = FileTimeOf(2018, 1, 15, 10, 30, 0);

class PackFilesTest : public PackFixture {
 protected:
  // The base class goes first because it resets the layers, which would undo the settings made
  // here. Time zone and regional format are pinned so that the dates in the packing lines do not
  // depend on the host. The tests then work from inside the test folder, so specs such as *.TXT
  // and OUT.QVZ can be given without a path.
  void SetUp() override {
    PackFixture::SetUp();
    fault = InputFault{};
    Clock.timeZone = "UTC0";
    ListingFormat.loaded = true;
    ListingFormat.regional = RegionalSettings{};
    oldDir_ = FsCurrentDir(' ');
    ASSERT_TRUE(FsChangeDir(dir_.path()));
  }

  void TearDown() override {
    qvtest::ResetAllLayers();  // before a fault a case planned can fail the way back
    // The test folder is left here, while dir_ still exists; as a member it is destroyed after
    // TearDown.
    FsChangeDir(oldDir_);
    PackFixture::TearDown();
  }

  // Between the cases of a table: a fresh run in the same folder, on the
  // same console; Output() then starts after what earlier cases wrote.
  void NextCase() {
    // Files in the folder stay, including packs from earlier cases. input_ must become null after
    // the close, or TearDown would close it again, and Console.input must not keep pointing at the
    // closed stream. The console file is not truncated; its present length becomes the mark where
    // the next case's output starts.
    HostCallsReset();
    qvtest::ResetPackLayers();
    ResetRunState();
    CloseLog();
    if (input_) std::fclose(input_);
    input_ = nullptr;
    Console.input = nullptr;
    mark_ = PackFixture::Output().size();
  }
  std::string Output() { return PackFixture::Output().substr(mark_); }
  // Hides the base version, which assigns input_ without looking at the old stream. Closing that
  // one first lets a test supply input several times.
  void Input(const std::string& text) {
    if (input_) std::fclose(input_);
    input_ = nullptr;
    PackFixture::Input(text);
  }

  // The command with its arguments on the current line.
  void Pack(const std::string& arguments, int32_t method = kMethodDeflate) {
    // A fresh reader drops whatever position or state an earlier command left, so PackFiles parses
    // these arguments from their start.
    Reader = LineReader{};
    Reader.lineBuffer = arguments;
    PackFiles(method);
  }

  // A file of the test folder with a fixed last-write time.
  void File(const std::string& name, const std::string& bytes) {
    // The time is set through a second open, after the bytes are written, because writing would
    // change it again. A failed ASSERT here leaves this helper but does not stop the test that
    // called it.
    qvtest::WriteFile(Path(name), bytes);
    FsHandle handle = kFsInvalidHandle;
    ASSERT_TRUE(FsOpen(handle, "", Path(name), FsMode::Update));
    ASSERT_TRUE(FsSetWriteTime(handle, kFileTime));
    FsClose(handle);
  }

  // The size comes from the caller and not from the disk, so a test states which size it expects
  // to see when a file changes during the run.
  std::string PackingLine(const std::string& name, size_t size) {
    return "Packing " + ProgramPath(name) + " " + std::to_string(size) + " 15/01/2018 10:30\n";
  }

  // name => data of every file entry; settings as "KEY=value".
  std::vector<std::string> ReadBack(const std::string& pack, std::vector<std::string>* data = nullptr,
                                    int32_t method = -1) {
    std::vector<std::string> names;
    for (const qvtest::PackedItem& item : qvtest::ReadBackPack(Path(pack))) {
      // A setting carries its value in the header's path field. Settings add nothing to data, so
      // names and data line up by index only in a pack without settings.
      if (item.setting) {
        names.push_back(item.key + "=" + item.header.path);
        continue;
      }
      names.push_back(item.key);
      // The expected path is built from the key alone, which holds for files directly in the test
      // folder. The test with a subfolder therefore calls ReadBackPack itself.
      EXPECT_EQ(item.header.path, ProgramPath(item.key)) << "stored path";
      EXPECT_EQ(item.header.size, static_cast<uint32_t>(item.data.size())) << item.key;
      // The default of -1 leaves the method unchecked.
      if (method >= 0) {
        EXPECT_EQ(item.method, method) << item.key;
      }
      if (data) data->push_back(item.data);
    }
    return names;
  }

  // The volumes of a pack, the first one named first, counting up.
  std::vector<std::string> Volumes(std::string name) {
    // The name is taken by value because IncrementName changes it in place, for example OUT.QVZ to
    // OUT.QWA to OUT.QWB. The walk stops at the first missing file, so volumes left by an earlier
    // run under the following names would be counted too.
    std::vector<std::string> volumes;
    while (qvtest::FileExists(Path(name))) {
      volumes.push_back(name);
      if (!IncrementName(name)) break;
    }
    return volumes;
  }

  std::string oldDir_;
  size_t mark_ = 0;
};

TEST_F(PackFilesTest, ThreeTextFilesArePackedAndCounted) {
  const std::string a = "alpha\n", b = Pattern(30000, 7), c = std::string(20000, 'c');
  File("A.TXT", a);
  File("B.TXT", b);
  File("C.TXT", c);
  File("D.DOC", "not selected");
  // The pack name is typed in lower case on purpose: the message, the run state and the file on
  // disk are all expected in upper case.
  Pack("*.TXT out.qvz");
  EXPECT_EQ(Output(), "Creating OUT.QVZ\n" + PackingLine("A.TXT", a.size()) + PackingLine("B.TXT", b.size()) +
                          PackingLine("C.TXT", c.size()) + "3 files processed\n");
  EXPECT_EQ(qv::Run.packFileName, "OUT.QVZ");
  EXPECT_EQ(qv::Run.activeMethod, kMethodDeflate);
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data, kMethodDeflate), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(data, (std::vector<std::string>{a, b, c}));
}

TEST_F(PackFilesTest, EveryMethodGivesBackTheBytes) {
  // The sizes cover the edges: no data, a single byte, several blocks with a part block at the end
  // (20000 = 8192 + 8192 + 3616), a long run of one byte, and one full block followed by 4 bytes.
  const std::vector<std::string> files = {"", "x", Pattern(20000, 3), std::string(100000, 'q'),
                                          Pattern(8192, 5) + "tail"};
  const std::vector<std::string> names = {"A.BIN", "B.BIN", "C.BIN", "D.BIN", "E.BIN"};
  for (size_t i = 0; i < files.size(); ++i) File(names[i], files[i]);
  for (int32_t method : {kMethodStored, kMethodLzw, kMethodDeflate}) {
    SCOPED_TRACE(method);
    Pack("*.BIN PACK.QVZ", method);
    std::vector<std::string> data;
    EXPECT_EQ(ReadBack("PACK.QVZ", &data, method), names);
    EXPECT_EQ(data, files);
  }
}

TEST_F(PackFilesTest, StoredDataIsWrittenInBlocksOfTheFile) {
  File("A.BIN", Pattern(20000));
  File("EMPTY.BIN", "");
  Pack("*.BIN OUT.QVZ", kMethodStored);
  // In Shape's notation (0) is the key's length and #1 the segment. The three blocks add up to
  // 20000 bytes; the empty file still gets an entry, with no block lengths after it.
  EXPECT_EQ(Shape(ParseVolume(Path("OUT.QVZ"))), "A.BIN(0)#1:8192,8192,3616 EMPTY.BIN(0)#1");
}

TEST_F(PackFilesTest, WithALogThePackingLinesGoThereAndNoCountIsWritten) {
  File("A.TXT", "one");
  File("B.TXT", "two");
  qv::Run.logMode = LogMode::kCreate;
  qv::Run.logFileName = Path("PACK.LOG");
  Pack("*.TXT OUT.QVZ");
  // The log is closed before it is read, so that everything written to it is in the file.
  CloseLog();
  EXPECT_EQ(Output(), "");
  std::string log = qvtest::ReadFile(Path("PACK.LOG"));
  size_t creating = log.find("Creating OUT.QVZ\n");
  ASSERT_NE(creating, std::string::npos) << log;
  // Text before the first "Creating" line is left out of the comparison, but everything after it
  // must match, so a count line at the end of the log would fail the test.
  EXPECT_EQ(log.substr(creating), "Creating OUT.QVZ\n" + PackingLine("A.TXT", 3) + PackingLine("B.TXT", 3));
  EXPECT_EQ(ReadBack("OUT.QVZ").size(), 2u);
}

TEST_F(PackFilesTest, SpecsThatSelectNothingAreReportedAndWaitForEnter) {
  File("A.TXT", "a");
  File("LIST", "NONE.TXT\n");
  struct Case {
    std::string spec;
    std::string message;
  };
  // A plain name gives "File ... not found"; a wildcard, a folder or a list file gives "No files
  // matching". LIST exists but its one spec selects nothing, while MISSING is not there at all,
  // and both are reported alike.
  const Case cases[] = {
      {"*.XYZ", "No files matching *.XYZ\n"},       {"NOPE.TXT", "File NOPE.TXT not found\n"},
      {"NODIR\\", "No files matching NODIR\\\n"},   {"^LIST", "No files matching ^LIST\n"},
      {"^MISSING", "No files matching ^MISSING\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    NextCase();
    Input("\nnext line\n");
    Pack(c.spec + " OUT.QVZ");
    EXPECT_EQ(Output(), c.message + "Errors found: press return to continue: ");
    // The empty first line answers the prompt. If packing read more than that, "next line" would
    // be gone.
    EXPECT_EQ(ConsoleReadLine(), "next line") << "one line is read for the prompt";
    EXPECT_FALSE(qvtest::FileExists(Path("OUT.QVZ")));
  }
}

TEST_F(PackFilesTest, AListFileWithAMissingSpecPacksTheRest) {
  File("A.TXT", "a");
  File("LIST", "A.TXT\nNONE.TXT\n");
  Input("\n");
  Pack("^LIST OUT.QVZ");
  // The missing spec is reported before the pack is created, but the wait for Enter comes after
  // the count, when the remaining file has been packed.
  EXPECT_EQ(Output(), "Some files not found\nCreating OUT.QVZ\n" + PackingLine("A.TXT", 1) +
                          "1 files processed\nErrors found: press return to continue: ");
  EXPECT_EQ(ReadBack("OUT.QVZ"), std::vector<std::string>{"A.TXT"});
}

TEST_F(PackFilesTest, NothingToPackSaysSo) {
  File("A.TXT", "a");
  // The input ends at once, so the prompt gets no answer and the run finishes with nothing
  // selected.
  Input("");
  Pack("");
  EXPECT_EQ(Output(), "File spec for files to be packed: No files found\n");
}

TEST_F(PackFilesTest, PackingTwiceSkipsThePackFileAndGivesTheSameBytes) {
  File("A.TXT", Pattern(5000));
  File("B.DAT", std::string(3000, 'b'));
  Pack("*.* OUT.QVZ");
  const std::string first = qvtest::ReadFile(Path("OUT.QVZ"));
  ResetDatabaseState();
  qv::Run.debugMode = true;
  // By now OUT.QVZ matches *.* itself. The lower-case name must still be recognised as that file,
  // and the "Ignoring" line is looked for with debug mode on. Identical bytes show that the old
  // pack did not get into the new one.
  Pack("*.* out.qvz");
  EXPECT_NE(Output().find("Ignoring ZIP file OUT.QVZ\n"), std::string::npos);
  EXPECT_EQ(qvtest::ReadFile(Path("OUT.QVZ")), first);
  EXPECT_EQ(ReadBack("OUT.QVZ"), (std::vector<std::string>{"A.TXT", "B.DAT"}));
}

TEST_F(PackFilesTest, NoVolumeOfTheRunIsPackedIntoIt) {
  File("BIG.BIN", Pattern(50000));
  File("ZZZ.TXT", "last");
  // BIG.BIN is stored, so 50000 bytes against a limit of 20480 need three volumes.
  qv::Run.sizeLimit = 20 * 1024;
  Pack("*.* OUT.QVZ", kMethodStored);
  const std::vector<std::string> volumes = {"OUT.QVZ", "OUT.QWA", "OUT.QWB"};
  ASSERT_EQ(Volumes("OUT.QVZ"), volumes);
  std::vector<std::string> first;
  for (const std::string& volume : volumes) first.push_back(qvtest::ReadFile(Path(volume)));
  // Now the old volumes are in the list too, between BIG.BIN and ZZZ.TXT.
  ResetDatabaseState();
  Pack("*.* OUT.QVZ", kMethodStored);
  for (size_t i = 0; i < volumes.size(); ++i) EXPECT_EQ(qvtest::ReadFile(Path(volumes[i])), first[i]) << volumes[i];
  EXPECT_EQ(ReadBack("OUT.QVZ"), (std::vector<std::string>{"BIG.BIN", "ZZZ.TXT"}));
}

TEST_F(PackFilesTest, ASmallFileMovesWholeAndALargeOneIsSplit) {
  const std::string a = Pattern(60000, 1), b = Pattern(50000, 2), c = Pattern(70000, 3);
  File("A.BIN", a);
  File("B.BIN", b);
  File("C.BIN", c);
  // Worked through: A takes 60000 of the 102400 bytes and leaves about 42000. B (50000) does not
  // fit and is below the 65536 threshold, so it moves whole to OUT.QWA. About 52000 bytes are left
  // there; C (70000) is above the threshold, so it starts there and continues in OUT.QWB.
  qv::Run.sizeLimit = 100 * 1024;
  qv::Run.atLeastSize = 64 * 1024;
  Pack("*.BIN OUT.QVZ", kMethodStored);
  // The packing line of a file comes before the "Creating" line of the volume it moves or runs on
  // into.
  EXPECT_EQ(Output(), "Creating OUT.QVZ\n" + PackingLine("A.BIN", a.size()) + PackingLine("B.BIN", b.size()) +
                          "Creating OUT.QWA\n" + PackingLine("C.BIN", c.size()) + "Creating OUT.QWB\n" +
                          "3 files processed\n");
  const std::vector<VolumeEntry> first = ParseVolume(Path("OUT.QVZ"));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].key, "...") << "moved-entry marker";
  EXPECT_EQ(first[1].length, 0u);
  // The marker has no data, but its header still names the file that moved.
  EXPECT_EQ(first[1].header.path, ProgramPath("B.BIN"));
  const std::vector<VolumeEntry> second = ParseVolume(Path("OUT.QWA"));
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].key + "#" + std::to_string(second[0].segment), "B.BIN#1");
  EXPECT_EQ(second[0].data, b) << "the whole file in the next volume";
  EXPECT_EQ(second[1].key, "C.BIN");
  EXPECT_GT(second[1].data.size(), 0u) << "starts in the current volume";
  EXPECT_EQ(second[2].length, 1u) << "split marker";
  const std::vector<VolumeEntry> third = ParseVolume(Path("OUT.QWB"));
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].segment, 2);
  EXPECT_EQ(second[1].data + third[0].data, c);
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), (std::vector<std::string>{"A.BIN", "B.BIN", "C.BIN"}));
  EXPECT_EQ(data, (std::vector<std::string>{a, b, c}));
}

TEST_F(PackFilesTest, CompressedDataIsSplitOverManyVolumes) {
  const std::string a = Pattern(100000, 9), b = "small";
  File("A.BIN", a);
  File("B.TXT", b);
  for (int32_t method : {kMethodDeflate, kMethodLzw}) {
    SCOPED_TRACE(method);
    qv::Run.sizeLimit = 20 * 1024;
    // Each method gets its own pack name, so Volumes cannot pick up those of the other method. The
    // names have at least two characters before the dot, so the spec ?.* does not select them.
    const std::string pack = "P" + std::to_string(method) + ".A00";
    Pack("?.* " + pack, method);
    // Saved right after packing, when it names the last volume written and before the readback
    // opens the pack.
    const std::string last = qv::Run.packFileName;
    std::vector<std::string> data;
    EXPECT_EQ(ReadBack(pack, &data, method), (std::vector<std::string>{"A.BIN", "B.TXT"}));
    EXPECT_EQ(data, (std::vector<std::string>{a, b}));
    const std::vector<std::string> volumes = Volumes(pack);
    // Pattern data looks random and hardly shrinks: 100000 / 20480 is about 4.9, hence at least
    // five volumes.
    EXPECT_GE(volumes.size(), 5u);
    EXPECT_EQ(last, Upper(volumes.back()));
    // Past the limit only: the last block's length, the two list ends, the
    // split marker and the trailer.
    for (const std::string& volume : volumes)
      EXPECT_LE(qvtest::ReadFile(Path(volume)).size(), 20u * 1024 + 2 + 2 + 7 + 7) << volume;
  }
}

TEST_F(PackFilesTest, IniFilesBecomeSettingsOfTheQuorvaneSection) {
  File("A.TXT", "text");
  // Lines before the first section header count as settings, and the section name is matched
  // without regard to case, so TOP and LAST are packed. The comment and the [OTHER] section are
  // dropped. Keys become upper case; values keep their case and inner blanks.
  File("SET.INI",
       "TOP = first\n"
       "[QUORVANE]\n"
       "Colour=blue sky\n"
       "; comment\n"
       "[OTHER]\n"
       "Other=no\n"
       "[quorvane]\n"
       "last=yes\n");
  qv::Run.iniUpdates = true;
  Pack("*.* OUT.QVZ X");
  // The INI file gets no packing line of its own but is included in the count.
  EXPECT_EQ(Output(), "Creating OUT.QVZ\n" + PackingLine("A.TXT", 4) + "2 files processed\n");
  EXPECT_TRUE(qv::Run.endOfInput) << "the rest of the line is lost with the INI file";
  EXPECT_EQ(ReadBack("OUT.QVZ"), (std::vector<std::string>{"A.TXT", "TOP=first", "COLOUR=blue sky", "LAST=yes"}));
}

TEST_F(PackFilesTest, WithoutTheIniOptionAnIniFileIsPackedAsAFile) {
  File("SET.INI", "[QUORVANE]\nA=1\n");
  Pack("SET.INI OUT.QVZ");
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), std::vector<std::string>{"SET.INI"});
  EXPECT_EQ(data, std::vector<std::string>{"[QUORVANE]\nA=1\n"});
  EXPECT_FALSE(qv::Run.endOfInput);
}

TEST_F(PackFilesTest, WithoutASpecTheUserIsAskedUntilAnEmptyLine) {
  File("A.TXT", "a");
  File("B.TXT", "bb");
  File("C.TXT", "ccc");
  struct Case {
    bool prompt;
    std::string line;
    std::string input;
    int asked;
    std::vector<std::string> packed;
  };
  // The asked column counts the file-spec prompts, not the one for the pack name. In the first row
  // A.TXT, C.TXT and the empty line answer three of them, OUT.QVZ answers the name prompt, and
  // B.TXT is left unread. With a spec on the line, promptForMore decides whether any question
  // follows; without one it makes no difference.
  const Case cases[] = {
      {false, "", "A.TXT\nOUT.QVZ\nC.TXT\n\nB.TXT\n", 3, {"A.TXT", "C.TXT"}},
      {true, "", "A.TXT\nOUT.QVZ\nC.TXT\n\nB.TXT\n", 3, {"A.TXT", "C.TXT"}},
      {true, "B.TXT OUT.QVZ", "A.TXT\n\nC.TXT\n", 2, {"B.TXT", "A.TXT"}},
      {false, "B.TXT OUT.QVZ", "A.TXT\n", 0, {"B.TXT"}},
      {true, "", "", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + "|" + c.input);
    NextCase();
    qv::Run.promptForMore = c.prompt;
    Input(c.input);
    Pack(c.line);
    const std::string out = Output();
    int asked = 0;
    for (size_t at = out.find("File spec for files to be packed: "); at != std::string::npos;
         at = out.find("File spec for files to be packed: ", at + 1))
      ++asked;
    EXPECT_EQ(asked, c.asked) << out;
    if (c.packed.empty()) {
      EXPECT_EQ(out, "File spec for files to be packed: No files found\n");
    } else {
      EXPECT_EQ(ReadBack("OUT.QVZ"), c.packed) << out;
    }
  }
}

TEST_F(PackFilesTest, TheNameOfThePackFileIsAskedForWhenNoneIsGiven) {
  File("A.TXT", "a");
  Input("A.TXT\nnamed.qvz\n\n");
  Pack("");
  // Input is not echoed, so the prompts run straight into the text that follows them.
  EXPECT_EQ(Output(), "File spec for files to be packed: Output ZIP file name: Creating NAMED.QVZ\n" +
                          PackingLine("A.TXT", 1) + "File spec for files to be packed: 1 files processed\n");
  EXPECT_EQ(ReadBack("NAMED.QVZ"), std::vector<std::string>{"A.TXT"});
}

TEST_F(PackFilesTest, FilesThatCannotBeOpenedAreReportedAndSkipped) {
  struct Case {
    InputFault fault;
    std::string text;
  };
  const Case cases[] = {
      {{"/B.TXT", true, 0}, ErrorText(2, ProgramPath("B.TXT"))},
      {{"/B.TXT", false, EACCES}, ErrorText(5, ProgramPath("B.TXT"))},
  };
  File("A.TXT", "a");
  File("C.TXT", "c");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NextCase();
    // Written anew for each case because the first one removes it. The fault is installed
    // afterwards, since File() opens B.TXT as well.
    File("B.TXT", "b");
    InstallFault(c.fault);
    Pack("*.TXT OUT.QVZ");
    const std::string out = Output();
    EXPECT_EQ(out, "Creating OUT.QVZ\n" + PackingLine("A.TXT", 1) + c.text + "\n" + PackingLine("C.TXT", 1) +
                       "2 files processed\n");
    HostCallsReset();
    EXPECT_EQ(ReadBack("OUT.QVZ"), (std::vector<std::string>{"A.TXT", "C.TXT"}));
  }
}

TEST_F(PackFilesTest, AReadErrorEndsTheProgramWithItsNumber) {
  File("A.TXT", Pattern(30000));
  InputFault wanted;
  wanted.suffix = "/A.TXT";
  wanted.readError = EIO;
  // One good read lets the packer get into the file's data before the error comes.
  wanted.goodReads = 1;
  InstallFault(wanted);
  EXPECT_EQ(HaltCode([&] { Pack("A.TXT OUT.QVZ", kMethodStored); }), 1117);
  // An exit status has to fit in one byte, so 1117 is cut to 255.
  EXPECT_EQ(ExitStatus(1117), 255);
  EXPECT_TRUE(Output().ends_with("I/O error 1117 on input file\n")) << Output();
  // The halt leaves PackFiles as an exception; the input must be closed and the file list released
  // on that path too.
  EXPECT_FALSE(ByteIsOpen(packRun.input));
  EXPECT_EQ(packRun.fileList, nullptr);

  NextCase();
  wanted.readError = EACCES;
  // InstallFault copies the plan, so goodReads is 1 again although the installed copy had counted
  // down to 0.
  InstallFault(wanted);
  EXPECT_EQ(HaltCode([&] { Pack("A.TXT OUT.QVZ"); }), 5);
}

TEST_F(PackFilesTest, AFileThatChangedSinceTheScanIsPackedAsItIsWhenOpened) {
  File("A.TXT", "short");
  File("B.TXT", "b");
  // B.TXT grows after the list has been made, just before it is opened.
  InputFault wanted;
  wanted.suffix = "/B.TXT";
  InstallFault(wanted);
  // This replaces the open hook just installed; suffix and real are still taken from fault. The
  // lambda captures nothing, so it can stand as a plain function pointer.
  hostCallState.table.open = [](int dirfd, const char* path, int flags, unsigned mode) {
    if (IsFaultPath(path)) qvtest::WriteFile(path, "bgrown");
    return fault.real.open(dirfd, path, flags, mode);
  };
  Pack("*.TXT OUT.QVZ");
  // The size is that of the opened file, 6 bytes, while the date is still the one File() set,
  // although the rewrite has changed the file's time.
  EXPECT_NE(Output().find(PackingLine("B.TXT", 6)), std::string::npos) << Output();
  HostCallsReset();
  std::vector<std::string> data;
  EXPECT_EQ(ReadBack("OUT.QVZ", &data), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(data[1], "bgrown");
}

TEST_F(PackFilesTest, FoldersAreNotPackedAsFiles) {
  qvtest::MakeDirs(Path("SUB"));
  File("SUB/IN.TXT", "inside");
  File("A.TXT", "a");
  Input("\n");
  Pack("SUB OUT.QVZ");
  EXPECT_EQ(Output(), "File SUB not found\nErrors found: press return to continue: ");

  // A recursive spec lists the folder at the first level, its files below
  // it: the folder gives no line of its own, its files come first.
  NextCase();
  Pack(FsCurrentDir(' ') + "\\*.TXT OUT.QVZ");
  EXPECT_EQ(Output(),
            "Creating OUT.QVZ\n" + PackingLine("SUB/IN.TXT", 6) + PackingLine("A.TXT", 1) + "2 files processed\n");
  std::vector<std::string> paths;
  for (const qvtest::PackedItem& item : qvtest::ReadBackPack(Path("OUT.QVZ"))) paths.push_back(item.header.path);
  EXPECT_EQ(paths, (std::vector<std::string>{ProgramPath("SUB/IN.TXT"), ProgramPath("A.TXT")}));
}

TEST_F(PackFilesTest, APackFileInAMissingFolderIsReportedOnce) {
  File("A.TXT", "a");
  File("B.TXT", "b");
  Pack("*.TXT NODIR\\OUT.QVZ");
  // Two files match, but the failed creation ends the run after one message, without trying the
  // second file.
  EXPECT_EQ(Output(), ErrorText(3, "NODIR\\OUT.QVZ") + "\n");
  EXPECT_EQ(packRun.filesPacked, 0);
}

TEST_F(PackFilesTest, AFullDriveBeforeTheFirstVolume) {
  qvtest::MakeDirs(Path("d"));
  // The whole drive holds 512 bytes, so there is no room to begin a volume. Pack returns normally
  // here, unlike when the space runs out halfway.
  ASSERT_TRUE(DrivesConfigure("D=" + Path("d") + ",fixed,size=512"));
  File("A.TXT", "a");
  Pack("*.TXT D:\\OUT.QVZ");
  EXPECT_EQ(Output(), "Not enough disc space\nNot enough disc space\n");
  EXPECT_FALSE(qvtest::FileExists(Path("d/OUT.QVZ")));
}

TEST_F(PackFilesTest, AFullDriveInTheMiddleOfAVolumeEnds101) {
  qvtest::MakeDirs(Path("d"));
  // 40960 bytes are enough to begin the volume but not for 100000 stored ones, so the shortage
  // shows while A.BIN is being read, and the run halts with 101.
  ASSERT_TRUE(DrivesConfigure("D=" + Path("d") + ",fixed,size=40960"));
  File("A.BIN", Pattern(100000));
  EXPECT_EQ(HaltCode([&] { Pack("A.BIN D:\\OUT.QVZ", kMethodStored); }), 101);
  EXPECT_TRUE(Output().ends_with("Not enough disc space\n")) << Output();
  EXPECT_FALSE(ByteIsOpen(packRun.input));
}

TEST_F(PackFilesTest, AWriteThatFailsRaisesTheDatabaseError) {
  File("A.BIN", Pattern(100000));
  // No drive size is configured here; the host's write itself fails, and this surfaces as
  // EInvalidRFF instead of a program halt. The input file must be closed all the same.
  HostFailCall(HostCall::Write, 2, ENOSPC, true);
  EXPECT_THROW(Pack("A.BIN OUT.QVZ", kMethodStored), EInvalidRFF);
  EXPECT_FALSE(ByteIsOpen(packRun.input));
}

}  // namespace
}  // namespace qv
