// LZW and deflate streams a little longer than one block, their last block
// split over two volumes at every position, unpacked whole by UNPACK; the
// file after them too. Also CAT of such a pack and of its second volume.
#include <gtest/gtest.h>

#include "tests/pack/unpack_fixture.h"

namespace qv {
namespace {

class UnpackSplitTest : public UnpackFixture {
 protected:
  // Bytes whose compressed stream with the method is a little longer than
  // one block: its compressed data in compressed_.
  std::string DataOfOneBlockAndABit(int32_t method) {
    size_t size = 6000;
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string data = Pattern(size, 21);
      std::filesystem::remove_all(Path("src"));
      std::filesystem::remove(Path("P.QVZ"));
      Files({{"src/F.DAT", data}});
      Pack("src/*.* P.QVZ", method);
      compressed_ = Entries("P.QVZ").at(0).data;
      const size_t target = kDataBlockSize + 150;
      if (compressed_.size() > kDataBlockSize + 50 && compressed_.size() < kDataBlockSize + 400) return data;
      size = size * target / compressed_.size();
    }
    ADD_FAILURE() << "no stream of the wanted length";
    return {};
  }

  // The pack in folder sub: the stream's entry with its last block split
  // `at` bytes in, then a small stored file.
  void WriteSplitPack(const std::string& sub, const std::string& data, int32_t method, uint32_t at) {
    qvtest::MakeDirs(Path(sub));
    const auto* bytes = reinterpret_cast<const uint8_t*>(compressed_.data());
    const uint32_t last = static_cast<uint32_t>(compressed_.size() - kDataBlockSize);
    ResetVolumeOutput();
    qv::Run.activeMethod = method;
    qv::Run.packFileName = Path(sub + "/PACK.QVZ");
    PrepareFirstVolume();
    ASSERT_TRUE(CreateVolume());
    const FileEntry& file = ListEntry(sub + "/DATA.DAT", data, EntryTime());
    packLayout.segmentCounter = 1;
    volumeOutput.currentFile = &file;
    WriteEntryHeader(false, file);
    WriteDataBlock(bytes, kDataBlockSize);
    volumeOutput.volumeLimit = WrittenSize() + at;
    WriteDataBlock(bytes + kDataBlockSize, last);
    PutEnd();
    PutEnd();
    qv::Run.activeMethod = 0;
    PackStored(ListEntry(sub + "/AFTER.DAT", "after", EntryTime()), "after");
    CloseVolumes();
    ResetVolumeOutput();
  }

  void SplitAtEveryPosition(int32_t method) {
    const std::string data = DataOfOneBlockAndABit(method);
    ASSERT_FALSE(data.empty());
    const uint32_t last = static_cast<uint32_t>(compressed_.size() - kDataBlockSize);
    ASSERT_GT(last, 50u);
    for (uint32_t at = 0; at < last; ++at) {
      SCOPED_TRACE("split at " + std::to_string(at));
      const std::string sub = "S" + std::to_string(at);
      WriteSplitPack(sub, data, method, at);
      ASSERT_TRUE(Exists(sub + "/PACK.QWA"));
      qvtest::MakeDirs(Path(sub + "/out"));
      std::string out = Unpack(sub + "/PACK.QVZ *.* " + sub + "/out/");
      EXPECT_TRUE(Contains(out, "2 files found\n")) << out;
      EXPECT_EQ(Read(sub + "/out/DATA.DAT"), data);
      EXPECT_EQ(Read(sub + "/out/AFTER.DAT"), "after");
      EXPECT_TRUE(boxes_.empty());
      std::filesystem::remove_all(Path(sub));
      if (HasFailure()) break;
    }
  }

  std::string compressed_;
};

TEST_F(UnpackSplitTest, LzwStreamSplitAtEveryPositionOfItsLastBlockComesBackWhole) { SplitAtEveryPosition(kMethodLzw); }

TEST_F(UnpackSplitTest, DeflateStreamSplitAtEveryPositionOfItsLastBlockComesBackWhole) {
  SplitAtEveryPosition(kMethodDeflate);
}

TEST_F(UnpackSplitTest, CatListsBothSegmentsAndTheSecondVolumeAlone) {
  const std::string data = DataOfOneBlockAndABit(kMethodDeflate);
  WriteSplitPack("S", data, kMethodDeflate, 10);
  const std::string path = ProgramPath("S") + "\\DATA.DAT";
  const std::string after = ProgramPath("S") + "\\AFTER.DAT";
  const std::string size = std::to_string(data.size());
  // Stepping over the split file reaches its second segment, which is listed too.
  std::string out = Cat("S/PACK.QVZ");
  EXPECT_EQ(out, "  " + path + " 01/05/2020 10:30 " + size + "\nReading S\\PACK.QWA\n2 " + path + " 01/05/2020 10:30 " +
                     size + "\n  " + after + " 01/05/2020 10:30 5\n3 files found\n");

  out = Cat("S/PACK.QWA");
  EXPECT_EQ(out, "2 " + path + " 01/05/2020 10:30 " + size + "\n  " + after + " 01/05/2020 10:30 5\n2 files found\n");
  // UNPACK of the second volume passes the piece over.
  qvtest::MakeDirs(Path("S/out"));
  out = Unpack("S/PACK.QWA *.* S/out/");
  EXPECT_TRUE(Contains(out, "*** S\\PACK.QWA contains ZIP file segment 2 of file DATA.DAT\n")) << out;
  EXPECT_FALSE(Exists("S/out/DATA.DAT"));
  EXPECT_EQ(Read("S/out/AFTER.DAT"), "after");
}

}  // namespace
}  // namespace qv
