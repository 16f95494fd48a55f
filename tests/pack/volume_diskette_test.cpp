// Pack files on diskettes: drive A: is a folder with a size cap; the boxes
// that ask for another diskette are answered by putting the files of one
// "diskette" folder into it.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/log_file.h"
#include "tests/pack/pack_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Checks packs whose volumes sit on separate diskettes, written and then read back. Folder A is
// the drive, and shelf holds the diskettes that are out of it. When the pack code shows a box, the
// test's handler_ swaps folders and returns true, or returns false to leave the box unanswered,
// and boxes_ collects the texts for comparison. A round trip maps the drive, writes with
// WriteDiskettes, puts disk1 back and scripts the later requests with AnswerRequests before
// ReadPack starts. The other tests cover a foreign diskette, one left in the drive, one already
// full, and nobody there to answer.
const std::string kNewDiskette = "Please insert a new diskette in drive A and press Enter";

std::string DisketteRequest(int n) {
  return "Please insert diskette " + std::to_string(n) + " in drive A and press Enter";
}

class DisketteTest : public PackFixture {
 protected:
  // Files are stored uncompressed, so the number of diskettes follows directly from the byte
  // counts the tests choose.
  void SetUp() override {
    PackFixture::SetUp();
    qv::Run.activeMethod = 0;
    qvtest::MakeDirs(Path("A"));
  }

  void MapDrive(int64_t capacity) {
    ASSERT_TRUE(DrivesConfigure("A=" + Path("A") + ",removable,size=" + std::to_string(capacity)));
  }

  // Takes the diskette out of the drive and keeps it as shelf/<name>.
  void Eject(const std::string& name) {
    qvtest::MakeDirs(Path("shelf"));
    fs::rename(Path("A"), Path("shelf/" + name));
    qvtest::MakeDirs(Path("A"));
  }

  // Puts a copy of shelf/<name> into the drive.
  void Insert(const std::string& name) {
    // Whatever is in the drive is deleted, so a diskette that is still needed must be ejected
    // first. The shelf keeps its copy and can serve the same diskette again.
    fs::remove_all(Path("A"));
    fs::copy(Path("shelf/" + name), Path("A"), fs::copy_options::recursive);
  }

  // Writes the files as A:\PACK.QVZ onto as many diskettes as it takes,
  // kept as prefix1, prefix2, ...; returns how many.
  int WriteDiskettes(const std::string& prefix, const std::vector<std::pair<std::string, std::string>>& files,
                     int64_t lastWriteTime = 0) {
    int disks = 0;
    // Each request means the diskette in the drive is full: it goes to the shelf and an empty one
    // takes its place. Two requests thus shelve prefix1 and prefix2, and the last volume, which no
    // request follows, is shelved as prefix3 after the loop.
    handler_ = [&](const std::string& text) {
      if (text != kNewDiskette) return false;
      Eject(prefix + std::to_string(++disks));
      return true;
    };
    qv::Run.packFileName = "A:\\PACK.QVZ";
    PrepareFirstVolume();
    EXPECT_TRUE(CreateVolume());
    for (const auto& [name, bytes] : files) PackStored(ListEntry(name, bytes, lastWriteTime), bytes);
    // The last volume must be finished before its folder is moved away.
    CloseWriter();
    Eject(prefix + std::to_string(++disks));
    // The handler refers to the local disks, so it must not outlive this call.
    handler_ = nullptr;
    ResetVolumeOutput();
    return disks;
  }

  // Answers each request for diskette n with the diskette the plan names.
  void AnswerRequests(std::vector<std::pair<int, std::string>> plan) {
    // The lambda owns its copy of the plan and its position in it. A request out of order, or one
    // past the end of the plan, returns false and stays unanswered, so a wrong number shows up as
    // a failure and not as a wrong diskette.
    handler_ = [this, plan, next = size_t{0}](const std::string& text) mutable {
      if (next >= plan.size() || text != DisketteRequest(plan[next].first)) return false;
      Insert(plan[next++].second);
      return true;
    };
  }
};

TEST_F(DisketteTest, PackWrittenOverThreeDiskettesReadsBackOverTheSameThree) {
  MapDrive(20480);
  std::string big = Pattern(50000, 1), small = Pattern(700, 2);
  EXPECT_EQ(WriteDiskettes("disk", {{"BIG.DAT", big}, {"SMALL.DAT", small}}), 3);
  EXPECT_EQ(boxes_, (std::vector<std::string>{kNewDiskette, kNewDiskette}));
  // Every diskette holds one volume of the same name, within the capacity.
  for (const char* disk : {"disk1", "disk2", "disk3"}) {
    // The bound is 19986 bytes, so three volumes can hold at most 59958, enough for the 50700
    // bytes of data, while two could not.
    EXPECT_LE(fs::file_size(Path(std::string("shelf/") + disk + "/PACK.QVZ")), 20480u - 512 + 18) << disk;
  }
  // The third volume must open with segment 3 of BIG.DAT; the first 12 characters cover just that
  // entry's name and segment.
  EXPECT_EQ(Shape(ParseVolume(Path("shelf/disk3/PACK.QVZ"))).substr(0, 12), "BIG.DAT(0)#3");

  boxes_.clear();
  Insert("disk1");
  AnswerRequests({{2, "disk2"}, {3, "disk3"}});
  std::vector<std::string> data;
  EXPECT_EQ(ReadPack("A:\\PACK.QVZ", &data), (std::vector<std::string>{"BIG.DAT#1=50000", "SMALL.DAT#1=700"}));
  EXPECT_EQ(data[0], big);
  EXPECT_EQ(data[1], small);
  EXPECT_EQ(boxes_, (std::vector<std::string>{DisketteRequest(2), DisketteRequest(3)}));
  EXPECT_NE(Output().find("Reading A:\\PACK.QVZ\n"), std::string::npos);
}

TEST_F(DisketteTest, DisketteOfAnotherPackGivesWrongDisketteAndTheBoxAgain) {
  MapDrive(20480);
  // Both packs hold a file of the same name and size; the last-write time is what tells their
  // segments apart in the messages.
  const int64_t ours = FileTimeOf(2021, 3, 4, 9, 0, 0), theirs = FileTimeOf(2021, 3, 4, 9, 30, 0);
  std::string big = Pattern(30000, 1);
  ASSERT_EQ(WriteDiskettes("other", {{"BIG.DAT", Pattern(30000, 5)}}, theirs), 2);
  ASSERT_EQ(WriteDiskettes("disk", {{"BIG.DAT", big}}, ours), 2);

  boxes_.clear();
  Insert("disk1");
  // Both steps answer a request for diskette 2: the first with the other pack's second volume, the
  // second with the right one.
  AnswerRequests({{2, "other2"}, {2, "disk2"}});
  std::vector<std::string> data;
  ReadPack("A:\\PACK.QVZ", &data);
  EXPECT_EQ(data[0], big);
  EXPECT_EQ(boxes_, (std::vector<std::string>{DisketteRequest(2), DisketteRequest(2)}));
  std::string out = Output();
  EXPECT_NE(out.find("Wrong diskette\nRead segment 2 of " + ListingLine(30000, theirs, ProgramPath("BIG.DAT")) +
                     "Want segment 2 of " + ListingLine(30000, ours, ProgramPath("BIG.DAT"))),
            std::string::npos)
      << out;
}

// The box answered without changing the diskette, which still has room:
// the volume just written must not be written over.
TEST_F(DisketteTest, UnchangedDisketteIsAskedForAgain) {
  MapDrive(200000);
  // The volume limit, not the diskette, ends a volume here: 20480 bytes against a capacity of
  // 200000.
  qv::Run.sizeLimit = 20 * 1024;
  int disks = 0;
  int asked = 0;
  handler_ = [&](const std::string& text) {
    if (text != kNewDiskette) return false;
    // Odd requests leave the diskette in and even ones change it, so the two changes between three
    // volumes take four boxes.
    if (++asked % 2 == 1) return true;  // Enter pressed, diskette left in
    Eject("disk" + std::to_string(++disks));
    return true;
  };
  std::string big = Pattern(50000, 3);
  qv::Run.packFileName = "A:\\PACK.QVZ";
  PrepareFirstVolume();
  ASSERT_TRUE(CreateVolume());
  PackStored(ListEntry("BIG.DAT", big), big);
  CloseWriter();
  Eject("disk" + std::to_string(++disks));
  EXPECT_EQ(disks, 3);
  EXPECT_EQ(boxes_.size(), 4u);

  ResetVolumeOutput();
  boxes_.clear();
  Insert("disk1");
  AnswerRequests({{2, "disk2"}, {3, "disk3"}});
  std::vector<std::string> data;
  ReadPack("A:\\PACK.QVZ", &data);
  EXPECT_EQ(data[0], big);
}

TEST_F(DisketteTest, FullDisketteWithNoOneToChangeItEndsWith101) {
  MapDrive(20480);
  qv::Run.packFileName = "A:\\PACK.QVZ";
  PrepareFirstVolume();
  ASSERT_TRUE(CreateVolume());
  std::string big = Pattern(30000);
  const FileEntry& file = ListEntry("BIG.DAT", big);
  // The first volume fits, but 30000 bytes exceed the diskette, and with no handler set the
  // request for the next one ends the program.
  EXPECT_EQ(HaltCode([&] { PackStored(file, big); }), 101);
  EXPECT_EQ(boxes_, (std::vector<std::string>{kNewDiskette}));
}

TEST_F(DisketteTest, NextDisketteWithNoOneToInsertItEndsWith199) {
  MapDrive(20480);
  std::string big = Pattern(30000);
  ASSERT_EQ(WriteDiskettes("disk", {{"BIG.DAT", big}}), 2);
  boxes_.clear();
  Insert("disk1");
  std::vector<std::string> data;
  EXPECT_EQ(HaltCode([&] { ReadPack("A:\\PACK.QVZ", &data); }), 199);
  EXPECT_EQ(boxes_, (std::vector<std::string>{DisketteRequest(2)}));
}

TEST_F(DisketteTest, FullDisketteBeforeTheFirstVolumeIsAskedForUntilOneHasRoom) {
  MapDrive(20480);
  // This leaves 480 of the 20480 bytes free. The first answer changes nothing, so the box must
  // come again before PrepareFirstVolume returns.
  qvtest::WriteFile(Path("A/JUNK"), std::string(20000, 'j'));
  int asked = 0;
  handler_ = [&](const std::string& text) {
    if (text != kNewDiskette) return false;
    if (++asked == 2) Eject("junk");
    return true;
  };
  qv::Run.packFileName = "A:\\PACK.QVZ";
  PrepareFirstVolume();
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_GT(volumeOutput.freeSpace, volumeOutput.clusterSize);
  ASSERT_TRUE(CreateVolume());
  CloseWriter();
  EXPECT_TRUE(qvtest::FileExists(Path("A/PACK.QVZ")));
  // The full diskette's own file must come through untouched.
  EXPECT_EQ(qvtest::ReadFile(Path("shelf/junk/JUNK")).size(), 20000u);
}

}  // namespace
}  // namespace qv
