// Writing volumes: the block writer and its splits, whole files moved to
// the next volume, creating volumes, running out of room or names.
#include "pack/volume_output.h"

#include <gtest/gtest.h>

#include "platform/ascii_text.h"
#include "tests/pack/pack_fixture.h"

namespace qv {
namespace {

// Each test runs on a fresh pack folder, and most read the volumes back with ParseVolume to
// compare entries, segments and block lengths. Run.sizeLimit and Run.atLeastSize are set before
// Begin, while volumeOutput.volumeLimit is overwritten after it, because PrepareFirstVolume works
// that limit out anew.
class VolumeOutputTest : public PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    // Set after the base SetUp, so this method is the one in force when the test body starts.
    qv::Run.activeMethod = 0;
  }
  // The first volume, named name in the test folder.
  void Begin(const std::string& name) {
    // The name has to be in Run first: PrepareFirstVolume takes the drive from it, and
    // CreateVolume then opens the file. A failed ASSERT here leaves only Begin, not the test that
    // called it.
    qv::Run.packFileName = Path(name);
    PrepareFirstVolume();
    ASSERT_TRUE(CreateVolume());
  }
};

// 20000 is 2 * 8192 + 3616. A length number holds seven bits a byte, low bits first, with the top
// bit set while more follow: 8192 is 0 + 64 * 128, so 80 40, and 3616 is 32 + 28 * 128, so A0 1C.
TEST_F(VolumeOutputTest, TwentyThousandStoredBytesMakeThreeBlocks) {
  Begin("PACK.QVZ");
  std::string data = Pattern(20000);
  PackStored(ListEntry("A.DAT", data), data);
  CloseVolumes();
  std::string bytes = qvtest::ReadFile(Path("PACK.QVZ"));
  // The length 20 is given because the head ends in four zero bytes, which would otherwise end the
  // literal early.
  EXPECT_EQ(bytes.substr(0, 20), std::string("QUORVANE ZIP\r\n\x1a\x03\0\0\0\0", 20));
  // Block lengths 8192, 8192 and 3616 as numbers: 80 40, 80 40, A0 1C.
  size_t first = bytes.find('\xCE') + 1;
  EXPECT_EQ(Hex(bytes.substr(first, 2)), "80 40");
  // A full block takes 8194 bytes with its two-byte length, so the next length stands 8194 bytes
  // after the first.
  EXPECT_EQ(Hex(bytes.substr(first + 2 + 8192, 2)), "80 40");
  EXPECT_EQ(Hex(bytes.substr(first + 2 * 8194, 2)), "A0 1C");
  // Two zeros close the entry's two lists; the other seven bytes, 00 03 END 00 00, close the
  // volume.
  EXPECT_EQ(bytes.substr(first + 2 * 8194 + 2 + 3616), std::string("\0\0\0\3END\0\0", 9));
  EXPECT_EQ(Shape(ParseVolume(Path("PACK.QVZ"))), "A.DAT(0)#1:8192,8192,3616");
  EXPECT_NE(Output().find("Creating " + Upper(Path("PACK.QVZ")) + "\n"), std::string::npos);
}

TEST_F(VolumeOutputTest, Size20SplitsA50000ByteFileOverThreeVolumes) {
  // The limit is in bytes, 20480 here. Z carries when the name is counted up, so QVZ is followed
  // by QWA and then QWB.
  qv::Run.sizeLimit = 20 * 1024;
  Begin("PACK.QVZ");
  std::string data = Pattern(50000);
  PackStored(ListEntry("BIG.DAT", data), data);
  CloseVolumes();

  std::vector<VolumeEntry> one = ParseVolume(Path("PACK.QVZ"));
  std::vector<VolumeEntry> two = ParseVolume(Path("PACK.QWA"));
  std::vector<VolumeEntry> three = ParseVolume(Path("PACK.QWB"));
  EXPECT_FALSE(qvtest::FileExists(Path("PACK.QWC")));
  ASSERT_EQ(one.size(), 2u);
  ASSERT_EQ(two.size(), 2u);
  ASSERT_EQ(three.size(), 1u);
  // The first: two full blocks and part of the third, filled to the limit.
  ASSERT_EQ(one[0].blocks.size(), 3u);
  EXPECT_EQ(one[0].blocks[0], 8192u);
  EXPECT_EQ(one[0].blocks[1], 8192u);
  EXPECT_LT(one[0].blocks[2], 8192u);
  EXPECT_EQ(one[1].key, "...");
  EXPECT_EQ(one[1].length, 1u);
  // Up to the limit, then the last block's length number (not counted in the
  // room), the two list ends, the split marker, 00 and END.
  EXPECT_EQ(qvtest::ReadFile(Path("PACK.QVZ")).size(), 20480u + 2 + 2 + 7 + 7);
  // The second starts with segment 2 and the rest of that block.
  EXPECT_EQ(two[0].key, "BIG.DAT");
  EXPECT_EQ(two[0].segment, 2);
  // The split does not shift the block borders: both parts of the third block add up to 8192
  // again.
  EXPECT_EQ(two[0].blocks[0], 8192u - one[0].blocks[2]);
  EXPECT_EQ(two[0].header.path, one[0].header.path);
  EXPECT_EQ(two[0].header.size, 50000u);
  EXPECT_EQ(three[0].segment, 3);
  EXPECT_EQ(one[0].data + two[0].data + three[0].data, data);
  // Six full blocks are 49152 bytes, which leaves 848 for the last one.
  EXPECT_EQ(three[0].blocks.back(), 50000u % 8192);

  std::string out = Output();
  EXPECT_NE(out.find("Creating " + Upper(Path("PACK.QWA")) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Creating " + Upper(Path("PACK.QWB")) + "\n"), std::string::npos);
}

TEST_F(VolumeOutputTest, SmallFileMovesWholeWithMarker) {
  Begin("PACK.QVZ");
  std::string first = Pattern(100, 7);
  PackStored(ListEntry("FIRST.DAT", first), first);
  // Taken after FIRST.DAT is written, since WrittenSize grows with each entry. The 4000 bytes left
  // cannot hold the 5000 of the next file.
  volumeOutput.volumeLimit = WrittenSize() + 4000;
  std::string data = Pattern(5000);
  PackStored(ListEntry("MOVED.DAT", data), data);
  CloseVolumes();
  std::vector<VolumeEntry> one = ParseVolume(Path("PACK.QVZ"));
  std::vector<VolumeEntry> two = ParseVolume(Path("PACK.QWA"));
  EXPECT_EQ(Shape(one), "FIRST.DAT(0)#1:100 ...(0)#1");
  // The marker names the moved file by its full path and full size, though none of its data is in
  // this volume.
  EXPECT_EQ(one[1].header.path, PathFull(Path("MOVED.DAT")));
  EXPECT_EQ(one[1].header.size, 5000u);
  // A file moved whole starts at segment 1 in its new volume; one that was split goes on there as
  // segment 2.
  EXPECT_EQ(Shape(two), "MOVED.DAT(0)#1:5000");
  EXPECT_EQ(two[0].data, data);
}

TEST_F(VolumeOutputTest, SameFileIsSplitWhenAtLeastIsSmaller) {
  // 5000 bytes reach this 4096, so the file is split in the same 4000 bytes of room that made
  // MOVED.DAT move whole.
  qv::Run.atLeastSize = 4 * 1024;
  Begin("PACK.QVZ");
  volumeOutput.volumeLimit = WrittenSize() + 4000;
  std::string data = Pattern(5000);
  PackStored(ListEntry("SPLIT.DAT", data), data);
  CloseVolumes();
  std::vector<VolumeEntry> one = ParseVolume(Path("PACK.QVZ"));
  std::vector<VolumeEntry> two = ParseVolume(Path("PACK.QWA"));
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1].length, 1u);
  ASSERT_EQ(one[0].blocks.size(), 1u);
  // The entry header uses up some of the 4000 bytes too, so the share of the first volume is read
  // back from it and not written here as a number.
  EXPECT_EQ(Shape(two), "SPLIT.DAT(0)#2:" + std::to_string(5000 - one[0].blocks[0]));
  EXPECT_EQ(one[0].data + two[0].data, data);
}

TEST_F(VolumeOutputTest, BlockWhenAlreadyOverTheLimitGoesWholeToTheNextVolume) {
  Begin("PACK.QVZ");
  const FileEntry& file = ListEntry("OVER.DAT", "");
  // The codec calls take no file, so currentFile tells the writer whose header to repeat when a
  // flush goes on in the next volume.
  volumeOutput.currentFile = &file;
  WriteEntryHeader(false, file);
  // The room left is now -5. It must count as none: the block may be neither cut to a negative
  // length nor written here as an empty one.
  volumeOutput.volumeLimit = WrittenSize() - 5;
  std::string data = Pattern(3000);
  for (char c : data) PutCodecByte(static_cast<uint8_t>(c));
  FlushCodecBlock();
  // One end for the block list and one for the entry. Both land in the second volume, as the flush
  // has already changed over.
  PutEnd();
  PutEnd();
  CloseVolumes();
  EXPECT_EQ(Shape(ParseVolume(Path("PACK.QVZ"))), "OVER.DAT(0)#1 ...(1)");
  EXPECT_EQ(Shape(ParseVolume(Path("PACK.QWA"))), "OVER.DAT(0)#2:3000");
  // No part of a block: the data list is CE 00.
  std::string bytes = qvtest::ReadFile(Path("PACK.QVZ"));
  EXPECT_EQ(Hex(bytes.substr(bytes.size() - 17)), "CE 00 00 03 2E 2E 2E 01 CF 00 00 03 45 4E 44 00 00");
}

TEST_F(VolumeOutputTest, CodecBytesAreCutIntoFullBlocks) {
  Begin("PACK.QVZ");
  const FileEntry& file = ListEntry("C.DAT", "");
  volumeOutput.currentFile = &file;
  WriteEntryHeader(false, file);
  std::string data = Pattern(8192 * 2 + 5);
  for (char c : data) PutCodecByte(static_cast<uint8_t>(c));
  // blockCount is the number of bytes waiting in the open block, not of blocks: 16389 - 2 * 8192 =
  // 5.
  EXPECT_EQ(volumeOutput.blockCount, 5u);
  FlushCodecBlock();
  FlushCodecBlock();  // nothing left: no empty block that would end the data
  PutEnd();
  PutEnd();
  CloseVolumes();
  std::vector<VolumeEntry> entries = ParseVolume(Path("PACK.QVZ"));
  EXPECT_EQ(Shape(entries), "C.DAT(0)#1:8192,8192,5");
  EXPECT_EQ(entries[0].data, data);
}

TEST_F(VolumeOutputTest, ExistingFileThatIsNoPackFileIsNeverReplaced) {
  qvtest::WriteFile(Path("B.TXT"), "precious words");
  qv::Run.packFileName = Path("B.TXT");
  EXPECT_FALSE(CreateVolume());
  // The refusal leaves three traces: the result code, the message and no open writer. The old
  // contents must still be there afterwards.
  EXPECT_EQ(openResult, kOpenNotPackFile);
  EXPECT_EQ(qvtest::ReadFile(Path("B.TXT")), "precious words");
  EXPECT_NE(Output().find(Path("B.TXT") + " is not a Quorvane ZIP file\n"), std::string::npos);
  EXPECT_EQ(CurrentWriter.file, nullptr);

  // Short files too; an empty file or an older pack file is replaced.
  qvtest::WriteFile(Path("C.TXT"), "QUORV");
  qv::Run.packFileName = Path("C.TXT");
  // These five bytes agree with the start of the pack mark, but a part of the mark is not enough
  // to let the file be replaced.
  EXPECT_FALSE(CreateVolume());
  for (const char* name : {"EMPTY.QVZ", "OLD.QVZ"}) {
    qvtest::WriteFile(Path(name), std::string(name) == "OLD.QVZ"
                                      ? std::string("QUORVANE ZIP\r\n\x1a\x03\0\0\0\0\0\3END\0\0", 27)
                                      : "");
    qv::Run.packFileName = Path(name);
    ASSERT_TRUE(CreateVolume()) << name;
    CloseVolumes();
    // A volume without entries is the 20-byte head and the 7-byte end.
    EXPECT_EQ(qvtest::ReadFile(Path(name)).size(), 27u);
  }
}

TEST_F(VolumeOutputTest, AskedNameWhenEmpty) {
  // The answer has to be waiting before CreateVolume runs, because the empty name makes it ask.
  Input(Path("ASKED.QVZ") + "\n");
  qv::Run.packFileName.clear();
  ASSERT_TRUE(CreateVolume());
  CloseVolumes();
  std::string typed = PathFull(Path("ASKED.QVZ"));  // "/" read as "\", then upper-cased
  typed = UpperAscii(typed);
  EXPECT_EQ(qv::Run.packFileName, typed);
  EXPECT_TRUE(qvtest::FileExists(Path("ASKED.QVZ")));
  EXPECT_EQ(Output().substr(0, 22), "Output ZIP file name: ");
}

TEST_F(VolumeOutputTest, DriveWithNoRoomBeforeTheFirstVolume) {
  qvtest::MakeDirs(Path("d"));
  // The drive holds just one 512-byte cluster, too little to start a volume.
  ASSERT_TRUE(DrivesConfigure("D=" + Path("d") + ",fixed,size=512"));
  qv::Run.packFileName = "D:\\OUT.QVZ";
  PrepareFirstVolume();
  EXPECT_EQ(volumeOutput.driveIndex, 3);
  EXPECT_EQ(volumeOutput.clusterSize, 512u);
  EXPECT_EQ(volumeOutput.freeSpace, 512u);
  EXPECT_FALSE(CreateVolume());
  EXPECT_FALSE(qvtest::FileExists(Path("d/OUT.QVZ")));
  std::string out = Output();
  size_t first = out.find("Not enough disc space\n");
  ASSERT_NE(first, std::string::npos) << out;
  // The message comes twice over the two calls, so the search goes on one character after the
  // first find.
  EXPECT_NE(out.find("Not enough disc space\n", first + 1), std::string::npos) << out;
  EXPECT_EQ(out.find("Creating"), std::string::npos);
}

TEST_F(VolumeOutputTest, SizeLimitIsRaisedToOneCluster) {
  qvtest::MakeDirs(Path("d"));
  ASSERT_TRUE(DrivesConfigure("D=" + Path("d") + ",fixed,size=1000000,cluster=16384"));
  qv::Run.sizeLimit = 8192;
  qv::Run.packFileName = "D:\\OUT.QVZ";
  // The cluster line is printed only in debug mode, so this has to be on before
  // PrepareFirstVolume.
  qv::Run.debugMode = true;
  PrepareFirstVolume();
  // Both the option and the limit worked out from it are raised. The space is reported in whole
  // clusters: 61 * 16384 = 999424 of the 1000000 bytes.
  EXPECT_EQ(qv::Run.sizeLimit, 16384);
  EXPECT_EQ(volumeOutput.volumeLimit, 16384);
  EXPECT_NE(Output().find("D: cluster size 16384 space " + std::to_string(1000000 / 16384 * 16384) + "\n"),
            std::string::npos);
}

TEST_F(VolumeOutputTest, NextNameThatCannotBeCountedUpEndsWith101) {
  qvtest::MakeDirs(Path("z"));
  ASSERT_TRUE(DrivesConfigure("Z=" + Path("z")));
  qv::Run.sizeLimit = 20 * 1024;
  // Every place is at its last value, the drive letter included, so the carry runs off the front.
  // On another drive it could have gone on to the next letter.
  qv::Run.packFileName = "Z:\\ZZ.Z99";
  PrepareFirstVolume();
  ASSERT_TRUE(CreateVolume());
  std::string data = Pattern(30000);
  const FileEntry& file = ListEntry("BIG.DAT", data);
  // 30000 bytes do not fit in 20480, so PackStored needs a second name and halts. HaltCode hands
  // back the exit code, and the test can go on to look at the files.
  EXPECT_EQ(HaltCode([&] { PackStored(file, data); }), 101);
  EXPECT_NE(Output().find("Unable to increment name\n"), std::string::npos);
  // The volume closed before lies under its temporary name, for PACK to
  // remove; the name it was to take is not there.
  EXPECT_EQ(Shape(ParseVolume(Path("z/.ZZ.Z99.QVTMP"))).substr(0, 10), "BIG.DAT(0)");
  EXPECT_FALSE(qvtest::FileExists(Path("z/ZZ.Z99")));
}

}  // namespace
}  // namespace qv
