// Reading volumes: entries and their data across volumes, both markers,
// the checks on the next volume, and damaged or foreign volumes.
#include "pack/volume_input.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "config/error_text.h"
#include "shell/log_file.h"
#include "tests/pack/pack_fixture.h"

namespace qv {
namespace {

// Checks how volumes are read back, using packs that the real writer produces or that are put
// together item by item. Reading follows a fixed order: OpenPackFile, then for each entry
// MoreItems, NextEntry, ExpectType for the start of the data list, the data itself, and SkipItems
// to leave the entry. When data runs on into another volume, the reader opens that volume by
// itself and compares its first entry with the one it was reading. The state is global, in
// qv::Run, volumeInput and volumeOutput, so a test that writes and reads several packs must reset
// names and writer state between them.
class VolumeInputTest : public PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    qv::Run.activeMethod = 0;
  }

  // Packs files stored, SIZE kilobytes a volume, into name.
  void Pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files, int32_t sizeK,
            int64_t lastWriteTime = 0) {
    // The limit stays set after this helper returns, so it also holds for volumes a test writes
    // later by hand.
    qv::Run.sizeLimit = sizeK * 1024;
    qv::Run.packFileName = Path(name);
    PrepareFirstVolume();
    ASSERT_TRUE(CreateVolume());
    for (const auto& [fileName, bytes] : files) PackStored(ListEntry(fileName, bytes, lastWriteTime), bytes);
    CloseVolumes();
    // Clears the writer's state so that a second pack in the same test starts afresh.
    ResetVolumeOutput();
  }

  std::vector<std::string> ReadAll(const std::string& name, std::vector<std::string>* data = nullptr,
                                   uint32_t want = kDataBlockSize) {
    return ReadPack(Path(name), data, want);
  }
};

TEST_F(VolumeInputTest, SplitFileReadAcrossCountedUpNames) {
  std::string big = Pattern(30000, 3), small = Pattern(1000, 4);
  // The 31000 bytes do not fit in one volume of 20480, so BIG.DAT is split and SMALL.DAT follows
  // its end in PACK.002.
  Pack("PACK.001", {{"BIG.DAT", big}, {"SMALL.DAT", small}}, 20);
  ASSERT_TRUE(qvtest::FileExists(Path("PACK.002")));
  std::vector<std::string> data;
  // A split file is reported once, under its first segment and with its full size.
  EXPECT_EQ(ReadAll("PACK.001", &data), (std::vector<std::string>{"BIG.DAT#1=30000", "SMALL.DAT#1=1000"}));
  EXPECT_EQ(data[0], big);
  EXPECT_EQ(data[1], small);
  EXPECT_NE(Output().find("Reading " + Upper(Path("PACK.002")) + "\n"), std::string::npos) << Output();
  // Reading leaves the name of the last volume in packFileName, so it must be set again before the
  // pack is read from the start.
  EXPECT_EQ(qv::Run.packFileName, Upper(Path("PACK.002")));
}

TEST_F(VolumeInputTest, DataDeliveredInPiecesOfWant) {
  std::string big = Pattern(30000, 5);
  Pack("PACK.001", {{"BIG.DAT", big}}, 20);
  std::vector<std::string> data;
  ReadAll("PACK.001", &data, 100);
  EXPECT_EQ(data[0], big);
  // A piece never holds more than want, nor more than one block.
  qv::Run.packFileName = Path("PACK.001");
  ASSERT_TRUE(OpenPackFile());
  MoreItems();
  NextEntry(false);
  ExpectType(kTypeBlock, kKindList);
  std::vector<uint8_t> buffer(32768);
  // The buffer has room for four blocks, so the 8192 bytes that GetBlock returns are bounded by
  // the block and not by the buffer.
  StartBlockReader(buffer.data(), 32768);
  EXPECT_EQ(GetBlock(), 8192u);
  EXPECT_EQ(GetBlockInto(buffer.data(), 100), 100u);
  // The second block has given up 100 of its 8192 bytes; the other 8092 wait for the next call.
  EXPECT_EQ(volumeInput.remaining, 8092u);
  EXPECT_EQ(volumeInput.readIndex, 1u);
  ClosePackFile();
}

TEST_F(VolumeInputTest, SkippedEntryWhoseDataContinuesInTheNextVolume) {
  std::string big = Pattern(30000, 3), small = Pattern(1000, 4);
  Pack("PACK.001", {{"BIG.DAT", big}, {"SMALL.DAT", small}}, 20);
  qv::Run.packFileName = Path("PACK.001");
  ASSERT_TRUE(OpenPackFile());
  ASSERT_TRUE(MoreItems());
  // False marks an entry that starts here; true, further down, marks one that continues from the
  // volume before.
  EXPECT_FALSE(NextEntry(false));
  EXPECT_EQ(volumeInput.keyName, "BIG.DAT");
  SkipItems();
  ASSERT_TRUE(MoreItems());
  // The split marker: the continuation is read as an entry of segment 2.
  EXPECT_TRUE(NextEntry(false));
  EXPECT_EQ(volumeInput.keyName, "BIG.DAT");
  EXPECT_EQ(volumeInput.segment, 2);
  // The header of a continuation carries the size of the whole file, not that of its segment.
  EXPECT_EQ(volumeInput.header.size, 30000u);
  SkipItems();
  ASSERT_TRUE(MoreItems());
  EXPECT_FALSE(NextEntry(false));
  EXPECT_EQ(volumeInput.keyName, "SMALL.DAT");
  EXPECT_EQ(volumeInput.segment, 1);
  // NextEntry stops in front of the data list, and its opening must be consumed before ReadData
  // can fetch blocks.
  ExpectType(kTypeBlock, kKindList);
  EXPECT_EQ(ReadData(), small);
  SkipItems();
  EXPECT_FALSE(MoreItems());
  ClosePackFile();
}

TEST_F(VolumeInputTest, MovedEntryMarkerGivesTheEntryOfTheNextVolume) {
  qv::Run.packFileName = Path("PACK.QVZ");
  PrepareFirstVolume();
  ASSERT_TRUE(CreateVolume());
  std::string first = Pattern(100, 1), moved = Pattern(5000, 2);
  PackStored(ListEntry("FIRST.DAT", first), first);
  // Leaves 4000 bytes in the volume for an entry with 5000 bytes of data, which therefore cannot
  // fit there whole.
  volumeOutput.volumeLimit = WrittenSize() + 4000;
  PackStored(ListEntry("MOVED.DAT", moved), moved);
  CloseVolumes();
  std::vector<std::string> data;
  // The entry still counts as segment 1 and comes back with all its data.
  EXPECT_EQ(ReadAll("PACK.QVZ", &data), (std::vector<std::string>{"FIRST.DAT#1=100", "MOVED.DAT#1=5000"}));
  EXPECT_EQ(data[1], moved);
}

// A zlib stream whose last block is split at every position, read back
// through GetBlock by inflate: its end lies in the next volume after the
// whole size has come out, and must still be read.
TEST_F(VolumeInputTest, CompressedStreamSplitAtEveryPositionOfItsLastBlockReadsBackWhole) {
  // Incompressible bytes, then text: a stream a little longer than one block.
  std::string text = Pattern(8300, 11);
  for (int i = 0; text.size() < 40000; ++i) text += "line " + std::to_string(i % 50) + " of the text\n";
  // compressBound gives the worst-case length to allocate; compress then puts the real length into
  // packedSize, and the string is cut to it.
  uLongf packedSize = compressBound(text.size());
  std::string packed(packedSize, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                     text.size()),
            Z_OK);
  packed.resize(packedSize);
  // The stream must span exactly two blocks, since the loop writes one full block and then the
  // rest, which has to fit in a second.
  ASSERT_GT(packed.size(), kDataBlockSize);
  ASSERT_LT(packed.size(), 2 * kDataBlockSize);
  const uint32_t last = static_cast<uint32_t>(packed.size() - kDataBlockSize);
  const auto* bytes = reinterpret_cast<const uint8_t*>(packed.data());

  // Both ends are included: at 0 no byte of the last block is meant to fit in the first volume, at
  // last the whole block is.
  for (uint32_t at = 0; at <= last; ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    const std::string sub = "S" + std::to_string(at);
    qvtest::MakeDirs(Path(sub));
    ResetVolumeOutput();
    ResetVolumeInput();
    qv::Run.activeMethod = 3;
    qv::Run.packFileName = Path(sub + "/PACK.QVZ");
    PrepareFirstVolume();
    ASSERT_TRUE(CreateVolume());
    const FileEntry& file = ListEntry(sub + "/TEXT.TXT", text);
    // The stream is already compressed, so the entry is built by hand instead of through
    // PackStored. The segment number and the current file have to be set before the header is
    // written.
    packLayout.segmentCounter = 1;
    volumeOutput.currentFile = &file;
    WriteEntryHeader(false, file);
    WriteDataBlock(bytes, kDataBlockSize);
    // The limit is set only after the first block is out, so that the room left counts from there
    // and the split falls inside the last block.
    volumeOutput.volumeLimit = WrittenSize() + at;
    WriteDataBlock(bytes + kDataBlockSize, last);
    // The first end closes the data list, the second the entry.
    PutEnd();
    PutEnd();
    std::string after = Pattern(10, at);
    // AFTER.DAT is stored plainly, while the stream's entry was written under method 3.
    qv::Run.activeMethod = 0;
    PackStored(ListEntry(sub + "/AFTER.DAT", after), after);
    CloseVolumes();

    qv::Run.packFileName = Path(sub + "/PACK.QVZ");
    ASSERT_TRUE(OpenPackFile());
    ASSERT_TRUE(MoreItems());
    NextEntry(false);
    ExpectType(kTypeBlock, kKindList);
    // inflateInit reads the allocator and input fields, so they must be zeroed first.
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    std::vector<uint8_t> in(32768);
    // The spare 100 bytes keep inflate from running out of output room before it reaches the end
    // of the stream, and would also reveal surplus output.
    std::string out(text.size() + 100, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    StartBlockReader(in.data(), 32768);
    int status = Z_OK;
    while (status == Z_OK) {
      // Input is fetched only when the last piece is used up. A zlib stream ends with a four-byte
      // checksum, so with a split at last - 4 or later the text is complete before the next volume
      // is opened, and the loop must go on until Z_STREAM_END. If the data stops early, the break
      // leaves status at Z_OK and the check below fails.
      if (z.avail_in == 0) {
        z.avail_in = GetBlockInto(in.data(), static_cast<uint32_t>(in.size()));
        z.next_in = in.data();
        if (z.avail_in == 0) break;
      }
      status = inflate(&z, Z_NO_FLUSH);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(z.total_out, text.size());
    EXPECT_EQ(out.substr(0, z.total_out), text);
    inflateEnd(&z);
    EXPECT_EQ(volumeInput.header.size, text.size());
    ExpectType(0, kKindSingle);  // the end of the data list
    SkipItems();
    ASSERT_TRUE(MoreItems());
    NextEntry(false);
    EXPECT_EQ(volumeInput.keyName, "AFTER.DAT");
    ExpectType(kTypeBlock, kKindList);
    EXPECT_EQ(ReadData(), after);
    SkipItems();
    EXPECT_FALSE(MoreItems());
    ClosePackFile();
    // One failing position is enough; the rest would repeat the same messages.
    if (HasFailure()) break;
  }
}

TEST_F(VolumeInputTest, StoredStreamSplitAtEveryPositionOfItsLastBlockReadsBackWhole) {
  const std::string data = Pattern(kDataBlockSize + 300, 9);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  // The last block has 300 bytes, so the 301 positions run from none of it to all of it before the
  // split.
  for (uint32_t at = 0; at <= 300; ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    const std::string sub = "S" + std::to_string(at);
    qvtest::MakeDirs(Path(sub));
    ResetVolumeOutput();
    qv::Run.packFileName = Path(sub + "/PACK.QVZ");
    PrepareFirstVolume();
    ASSERT_TRUE(CreateVolume());
    const FileEntry& file = ListEntry(sub + "/DATA.DAT", data);
    packLayout.segmentCounter = 1;
    volumeOutput.currentFile = &file;
    WriteEntryHeader(false, file);
    WriteDataBlock(bytes, kDataBlockSize);
    volumeOutput.volumeLimit = WrittenSize() + at;
    WriteDataBlock(bytes + kDataBlockSize, 300);
    PutEnd();
    PutEnd();
    std::string after = Pattern(10, at);
    PackStored(ListEntry(sub + "/AFTER.DAT", after), after);
    CloseVolumes();
    std::vector<std::string> read;
    // Odd positions are read in pieces of 77 bytes, even ones in whole blocks. As 8192 is 106
    // times 77 plus 30, the small pieces do not line up with the end of a block.
    std::vector<std::string> entries = ReadAll(sub + "/PACK.QVZ", &read, at % 2 ? 77 : kDataBlockSize);
    EXPECT_EQ(entries, (std::vector<std::string>{"DATA.DAT#1=" + std::to_string(data.size()), "AFTER.DAT#1=10"}));
    // The check above does not stop the test, so the size is tested before indexing into what may
    // be too few entries.
    if (read.size() == 2) {
      EXPECT_EQ(read[0], data);
      EXPECT_EQ(read[1], after);
    }
    if (HasFailure()) break;
  }
}

// Data that ends early with no split marker after it: nothing after the
// entry is read and the header stays the entry's own.
TEST_F(VolumeInputTest, ShortDataWithoutSplitMarkerEndsAtTheEntry) {
  ASSERT_TRUE(CreateDatabase(Path("PACK.QVZ")));
  WriteTitle("ZIP");
  // The header promises 100 bytes but only 50 follow, and both ends are written normally, so
  // nothing but the count shows that data is lacking.
  WriteEntryHeader(false, ProgramPath("SHORT.DAT"), 0, 100, 0);
  std::string half = Pattern(50);
  PutBlock(half.data(), 50);
  PutEnd();
  PutEnd();
  WriteEntryHeader(false, ProgramPath("NEXT.DAT"), 0, 3, 0);
  PutBlock("abc", 3);
  PutEnd();
  PutEnd();
  CloseVolumes();
  qv::Run.packFileName = Path("PACK.QVZ");
  ASSERT_TRUE(OpenPackFile());
  MoreItems();
  NextEntry(false);
  ExpectType(kTypeBlock, kKindList);
  EXPECT_EQ(ReadData(), half);
  EXPECT_TRUE(volumeInput.unexpectedEnd);
  EXPECT_FALSE(volumeInput.more);
  EXPECT_EQ(GetBlock(), 0u);  // asked again: still the end, nothing more read
  EXPECT_EQ(volumeInput.keyName, "SHORT.DAT");
  EXPECT_EQ(volumeInput.header.size, 100u);
  // The early end must leave the reader inside the short entry, so that skipping its remaining
  // items leads to NEXT.DAT.
  SkipItems();
  ASSERT_TRUE(MoreItems());
  NextEntry(false);
  EXPECT_EQ(volumeInput.keyName, "NEXT.DAT");
  ExpectType(kTypeBlock, kKindList);
  EXPECT_EQ(ReadData(), "abc");
  ClosePackFile();
}

TEST_F(VolumeInputTest, VolumeOfAnotherPackGivesWrongZipFileThenAsks) {
  std::string big = Pattern(30000, 3);
  // The two packs agree in name, size and volume limit; their last-write times are five minutes
  // apart.
  const int64_t ours = FileTimeOf(2020, 5, 1, 10, 0, 0), theirs = FileTimeOf(2020, 5, 1, 10, 5, 0);
  Pack("PACK.001", {{"BIG.DAT", big}}, 20, ours);
  qvtest::MakeDirs(Path("other"));
  Pack("other/PACK.001", {{"BIG.DAT", Pattern(30000, 8)}}, 20, theirs);
  // The pack's own second volume must be moved away first, because the next rename would replace
  // it. Counting up from PACK.001 then finds the other pack's volume.
  std::filesystem::rename(Path("PACK.002"), Path("RIGHT.002"));
  std::filesystem::rename(Path("other/PACK.002"), Path("PACK.002"));
  // The first answer names the other pack's first volume, which is refused as well; the second
  // names the right one.
  Input(Path("other/PACK.001") + "\n" + Path("RIGHT.002") + "\n");
  std::vector<std::string> data;
  ReadAll("PACK.001", &data);
  EXPECT_EQ(data[0], big);
  std::string out = Output();
  const std::string wrong = "Wrong ZIP file\nRead segment 2 of " + ListingLine(30000, theirs, ProgramPath("BIG.DAT")) +
                            "Want segment 2 of " + ListingLine(30000, ours, ProgramPath("BIG.DAT")) +
                            "Name of next ZIP file: ";
  EXPECT_NE(out.find(wrong), std::string::npos) << out;
  // The first pack's first volume: segment 1, asked again.
  EXPECT_NE(out.find("Read segment 1 of " + ListingLine(30000, theirs, ProgramPath("BIG.DAT"))), std::string::npos)
      << out;
  EXPECT_NE(out.find("Reading " + Upper(PathFull(Path("RIGHT.002"))) + "\n"), std::string::npos) << out;
}

TEST_F(VolumeInputTest, VolumesInTheWrongOrder) {
  std::string big = Pattern(50000, 3);
  // Three volumes result, and the renames below exchange the second and the third.
  Pack("PACK.001", {{"BIG.DAT", big}}, 20);
  std::filesystem::rename(Path("PACK.002"), Path("SWAP"));
  std::filesystem::rename(Path("PACK.003"), Path("PACK.002"));
  std::filesystem::rename(Path("SWAP"), Path("PACK.003"));
  // An empty line as the name gives up, and the program ends with 199.
  Input("\n");
  std::vector<std::string> data;
  EXPECT_EQ(HaltCode([&] { ReadAll("PACK.001", &data); }), 199);
  std::string out = Output();
  EXPECT_NE(out.find("Wrong ZIP file\nRead segment 3 of "), std::string::npos) << out;
  EXPECT_NE(out.find("Want segment 2 of "), std::string::npos) << out;
}

// Z:\ZZ.Z99 rolls over when counted up: the next name is asked for.
TEST_F(VolumeInputTest, NameThatCannotBeCountedUpIsAskedFor) {
  qvtest::MakeDirs(Path("z"));
  std::string big = Pattern(30000, 6);
  Pack("z/P.001", {{"BIG.DAT", big}}, 20);
  std::filesystem::rename(Path("z/P.001"), Path("z/ZZ.Z99"));
  std::filesystem::rename(Path("z/P.002"), Path("z/NEXT.VOL"));
  ASSERT_TRUE(DrivesConfigure("Z=" + Path("z")));
  // The answer is read from the input, since no name can be formed after the one being read.
  Input("Z:\\NEXT.VOL\n");
  qv::Run.packFileName = "Z:\\ZZ.Z99";
  ASSERT_TRUE(OpenPackFile());
  ASSERT_TRUE(MoreItems());
  NextEntry(false);
  ExpectType(kTypeBlock, kKindList);
  EXPECT_EQ(ReadData(), big);
  EXPECT_EQ(qv::Run.packFileName, "Z:\\NEXT.VOL");
  std::string out = Output();
  EXPECT_NE(out.find("Name of next ZIP file: Reading Z:\\NEXT.VOL\n"), std::string::npos) << out;
  ClosePackFile();

  // No answer: the next volume is not coming.
  Input("");
  qv::Run.packFileName = "Z:\\ZZ.Z99";
  ASSERT_TRUE(OpenPackFile());
  ASSERT_TRUE(MoreItems());
  NextEntry(false);
  ExpectType(kTypeBlock, kKindList);
  EXPECT_EQ(HaltCode([&] { ReadData(); }), 199);
}

TEST_F(VolumeInputTest, TitleOtherThanZipIsNoPackFile) {
  ASSERT_TRUE(CreateDatabase(Path("OTHER.DB")));
  WriteTitle("MAIL");
  CloseVolumes();
  // The file was created as OTHER.DB, yet the lower-case name must find it: a missing file would
  // give 2, as in the test for NONE.QVZ, and not kOpenNotPackFile.
  qv::Run.packFileName = Path("other.db");
  EXPECT_FALSE(OpenPackFile());
  EXPECT_EQ(openResult, kOpenNotPackFile);
  // A refused file must not stay open in the reader.
  EXPECT_EQ(CurrentReader.file, nullptr);
  EXPECT_NE(Output().find(Upper(Path("other.db")) + " is not a Quorvane ZIP file\n"), std::string::npos);
}

TEST_F(VolumeInputTest, FileThatIsNoDatabaseFile) {
  qvtest::WriteFile(Path("TEXT.QVZ"), "just some text, not a database file at all");
  qv::Run.packFileName = Path("TEXT.QVZ");
  // This fails one step earlier than a wrong title does: the content is not a database at all, so
  // the result code and message differ.
  EXPECT_FALSE(OpenPackFile());
  EXPECT_EQ(openResult, kOpenNotDatabase);
  EXPECT_EQ(CurrentReader.file, nullptr);
  EXPECT_NE(Output().find(ErrorText(kOpenNotDatabase, Path("TEXT.QVZ")) + "\n"), std::string::npos) << Output();
}

TEST_F(VolumeInputTest, MissingFileAndEmptyAskedName) {
  qv::Run.packFileName = Path("NONE.QVZ");
  EXPECT_FALSE(OpenPackFile());
  EXPECT_EQ(openResult, 2);
  EXPECT_NE(Output().find(ErrorText(2, Path("NONE.QVZ")) + "\n"), std::string::npos);
  qv::Run.packFileName.clear();
  // With no pack name set, OpenPackFile asks for one, and an empty answer makes it return false.
  Input("\n");
  EXPECT_FALSE(OpenPackFile());
  EXPECT_NE(Output().find("ZIP file name: "), std::string::npos);
}

TEST_F(VolumeInputTest, TruncatedVolumeRaisesEndOfFile) {
  Pack("PACK.001", {{"BIG.DAT", Pattern(30000)}}, 20);
  std::string bytes = qvtest::ReadFile(Path("PACK.001"));
  // The cut falls inside BIG.DAT's data, so the reader must raise an error instead of delivering a
  // shorter file.
  qvtest::WriteFile(Path("PACK.001"), bytes.substr(0, 10000));
  std::vector<std::string> data;
  try {
    ReadAll("PACK.001", &data);
    FAIL() << "no error";
  } catch (const EInvalidRFF& e) {
    EXPECT_NE(std::string(e.what()).find("Unexpected EOF"), std::string::npos) << e.what();
  }
}

TEST_F(VolumeInputTest, VolumeWithoutItsTrailerRaisesEndNotFound) {
  Pack("PACK.001", {{"BIG.DAT", Pattern(30000)}}, 20);
  std::string bytes = qvtest::ReadFile(Path("PACK.001"));
  // A volume ends with six bytes: the length 3, the letters END and two zeros. The explicit length
  // 6 is needed because the literal contains zero bytes.
  ASSERT_EQ(bytes.substr(bytes.size() - 6), std::string("\3END\0\0", 6));
  // Zeros replace the trailer, so the length is unchanged and only the content can give the damage
  // away.
  qvtest::WriteFile(Path("PACK.001"), bytes.substr(0, bytes.size() - 6) + std::string(6, '\0'));
  std::vector<std::string> data;
  try {
    ReadAll("PACK.001", &data);
    FAIL() << "no error";
  } catch (const EInvalidRFF& e) {
    EXPECT_NE(std::string(e.what()).find("END not found"), std::string::npos) << e.what();
  }
  // The error must come before the next volume is opened, so no line announcing it may appear.
  EXPECT_EQ(Output().find("Reading "), std::string::npos);
}

}  // namespace
}  // namespace qv
