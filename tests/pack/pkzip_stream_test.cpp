// The buffered stream the PKZIP reader reads through, and the reader's two
// lower operations: ReadLocalHeader and ReadEntryData.
#include <cerrno>

#include "files/file_list.h"
#include "pack/buffered_stream.h"
#include "pack/pkzip_reader.h"
#include "tests/pack/pkzip_test_support.h"

namespace {

using namespace pkziptest;
using qv::BufferedStream;
using qv::HostCall;

class PkzipStreamTest : public PkzipFixture {
 protected:
  int64_t HostReads() const { return qv::hostCallState.calls[static_cast<int>(HostCall::Read)]; }
};

TEST_F(PkzipStreamTest, ReadsLittleEndianNumbers) {
  WriteArchive("D.BIN", std::string("\x50\x4B\x03\x04\x78\x56\x34\x12Z", 9));
  BufferedStream s;
  ASSERT_TRUE(s.OpenRead("", "D.BIN"));
  EXPECT_EQ(s.StreamSize(), 9);
  EXPECT_EQ(s.ReadUInt16(), 0x4B50);
  EXPECT_EQ(s.ReadUInt16(), 0x0403);
  EXPECT_EQ(s.ReadUInt32(), 0x12345678u);
  EXPECT_EQ(s.position, 8);
  EXPECT_EQ(s.ReadByte(), 'Z');
  EXPECT_EQ(s.ReadByte(), 0) << "nothing left";
  EXPECT_EQ(s.status, 0);
}

TEST_F(PkzipStreamTest, SmallReadsComeFromTheBufferLargeOnesBypassIt) {
  constexpr uint16_t kB = BufferedStream::kBufferSize;
  std::string data = Noise(3 * kB);
  WriteArchive("D.BIN", data);
  BufferedStream s;
  ASSERT_TRUE(s.OpenRead("", "D.BIN"));
  int64_t before = HostReads();
  std::string got(data.size(), '\0');
  EXPECT_EQ(s.Read(got.data(), 100), 100);                  // one fill
  EXPECT_EQ(s.Read(got.data() + 100, kB - 100), kB - 100);  // the rest of the buffer
  EXPECT_EQ(HostReads() - before, 1);
  EXPECT_EQ(s.Read(got.data() + kB, kB + 1000), kB + 1000);  // straight into the caller's buffer
  EXPECT_EQ(HostReads() - before, 2);
  EXPECT_EQ(s.Read(got.data() + 2 * kB + 1000, 100), 100);
  EXPECT_EQ(s.Read(got.data() + 2 * kB + 1100, kB), kB - 1100) << "the end of the file";
  EXPECT_EQ(got, data);
  EXPECT_EQ(s.position, 3 * kB);
  EXPECT_EQ(s.Read(got.data(), 10), 0);
  EXPECT_EQ(s.status, 0);
}

// Reads leave the file where the buffered bytes end: a seek to there reads
// on without moving the file; any other seek outside the buffer moves it.
TEST_F(PkzipStreamTest, SeeksToWhereTheFileIsAndElsewhereReadTheRightBytes) {
  constexpr int64_t kB = BufferedStream::kBufferSize;
  std::string data = Noise(5 * kB);
  WriteArchive("D.BIN", data);
  BufferedStream s;
  ASSERT_TRUE(s.OpenRead("", "D.BIN"));
  std::string got(3 * kB, '\0');
  struct Step {
    int64_t seek;   // -1: a read past the buffer's end instead
    int64_t reads;  // host reads it costs
  } steps[] = {
      {0, 1},       // where the file is after opening
      {kB, 1},      // where the first fill left it
      {-1, 1},      // the buffer's rest, then two buffers' worth straight from the file
      {4 * kB, 1},  // where that left it
      {3, 1},       // back to the start
      {5, 0},       // within the buffer
      {3 * kB, 1},  // forward, past the buffer
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.seek);
    const int64_t before = HostReads();
    if (step.seek < 0) {
      const int64_t at = s.position;
      ASSERT_EQ(s.Read(got.data(), static_cast<uint16_t>(3 * kB - 1)), 3 * kB - 1);
      EXPECT_EQ(got.substr(0, 3 * kB - 1), data.substr(at, 3 * kB - 1));
    } else {
      EXPECT_TRUE(s.Seek(step.seek));
      EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(data[step.seek]));
    }
    EXPECT_EQ(HostReads() - before, step.reads);
    EXPECT_EQ(s.status, 0);
  }
  EXPECT_FALSE(s.Seek(5 * kB)) << "no byte at the end";
  EXPECT_EQ(s.status, 0);
}

TEST_F(PkzipStreamTest, SeeksWithinTheBufferReadNothing) {
  std::string data = Noise(10000);
  WriteArchive("D.BIN", data);
  BufferedStream s;
  ASSERT_TRUE(s.OpenRead("", "D.BIN"));
  EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(data[0]));
  int64_t before = HostReads();
  EXPECT_TRUE(s.Seek(2047));
  EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(data[2047]));
  EXPECT_TRUE(s.Seek(5));
  EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(data[5]));
  EXPECT_EQ(HostReads(), before);
  EXPECT_TRUE(s.Seek(9000));
  EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(data[9000]));
  EXPECT_EQ(s.position, 9001);
  EXPECT_FALSE(s.Seek(10000)) << "no byte at the end";
  EXPECT_EQ(s.status, 0);
  EXPECT_FALSE(s.Seek(-1));
  EXPECT_EQ(s.status, BufferedStream::kSeekBeforeStart);
  EXPECT_TRUE(s.Seek(0));
  EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(data[0]));
}

TEST_F(PkzipStreamTest, AReadFailureIsShownOnceAndLaterReadsGiveNothing) {
  WriteArchive("D.BIN", Noise(10000));
  BufferedStream s;
  ASSERT_TRUE(s.OpenRead("", "D.BIN"));
  qv::HostFailCall(HostCall::Read, 1, EIO, true);
  EXPECT_EQ(s.ReadByte(), 0);
  EXPECT_EQ(s.status, 1117);
  EXPECT_EQ(s.readIndex, BufferedStream::kReadFailed);
  char buffer[5000];
  EXPECT_EQ(s.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(s.ReadUInt32(), 0u);
  EXPECT_FALSE(s.Seek(4000));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Quorvane | ", 0), 0u);
  EXPECT_NE(boxes[0].find("D.BIN"), std::string::npos) << boxes[0];
}

TEST_F(PkzipStreamTest, OpeningAMissingFileFailsWithItsCode) {
  BufferedStream s;
  EXPECT_FALSE(s.OpenRead("", "NONE.BIN"));
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.file, qv::kFsInvalidHandle);
  EXPECT_EQ(s.name, "NONE.BIN");
  EXPECT_TRUE(s.Close());
  EXPECT_TRUE(boxes.empty());
}

// The reader's own operations over one archive of three members.
class PkzipMemberTest : public PkzipStreamTest {
 protected:
  void SetUp() override {
    PkzipStreamTest::SetUp();
    std::string longName = std::string(255, 'L') + std::string(45, 'Z');  // 300 bytes
    MakePythonZip("X.ZIP", {{longName, Text(40000, 1), 8}, {"DIR/S.TXT", Text(3000, 2), 0}, {"M.BZ", "x", 0}});
    std::string bytes = ArchiveBytes("X.ZIP");
    headers_ = LocalHeaders(bytes);
    bytes[headers_[2] + 8] = 98;  // method 98, PPMd
    WriteArchive("X.ZIP", bytes);
    ASSERT_TRUE(stream_.OpenRead("", "X.ZIP"));
  }
  void TearDown() override {
    qv::FreePkzipEntry(entry_);
    PkzipStreamTest::TearDown();
  }
  qv::FileEntry* Next() {
    qv::FreePkzipEntry(entry_);
    entry_ = qv::ReadLocalHeader(stream_);
    return entry_;
  }

  BufferedStream stream_;
  qv::FileEntry* entry_ = nullptr;
  std::vector<size_t> headers_;
};

TEST_F(PkzipMemberTest, HeadersBecomeEntriesAndDataComesOutInPieces) {
  ASSERT_NE(Next(), nullptr);
  qv::PkzipEntryInfo* info = qv::PkzipInfoOf(entry_);
  EXPECT_EQ(entry_->Name(), std::string(255, 'L')) << "the first 255 bytes";
  EXPECT_EQ(info->dataOffset, static_cast<int32_t>(headers_[0] + 30 + 300));
  EXPECT_EQ(stream_.position, info->dataOffset);
  EXPECT_EQ(entry_->Flags, qv::kPkzipDeflated);
  EXPECT_EQ(entry_->Details()->Size, 40000u);
  EXPECT_EQ(info->uncompressedSize, 40000);
  std::string out(40000, '\0');
  EXPECT_EQ(qv::ReadEntryData(stream_, entry_, out.data(), 1000), 1000);
  EXPECT_EQ(stream_.status, 0);
  EXPECT_NE(info->inflater, nullptr);
  EXPECT_EQ(qv::ReadEntryData(stream_, entry_, out.data() + 1000, 0), 39000) << "0: the whole size";
  EXPECT_EQ(stream_.status, qv::kPkzipEntryEnd);
  EXPECT_EQ(info->inflater, nullptr);
  EXPECT_EQ(out, Text(40000, 1));

  stream_.Seek(info->dataOffset + info->compressedSize);
  ASSERT_NE(Next(), nullptr);
  EXPECT_EQ(entry_->Name(), "DIR/S.TXT");
  EXPECT_EQ(entry_->Flags, qv::kFlagSelected);
  out.assign(5000, '\0');
  EXPECT_EQ(qv::ReadEntryData(stream_, entry_, out.data(), 5000), 3000) << "no more than the size";
  EXPECT_EQ(stream_.status, 0);
  EXPECT_EQ(out.substr(0, 3000), Text(3000, 2));

  ASSERT_NE(Next(), nullptr);
  EXPECT_EQ(entry_->Flags, qv::kPkzipUnsupported);
  EXPECT_EQ(qv::ReadEntryData(stream_, entry_, out.data(), 0), 0);
  stream_.Seek(qv::PkzipInfoOf(entry_)->dataOffset + 1);
  EXPECT_EQ(Next(), nullptr) << "the central directory";
  EXPECT_EQ(stream_.status, 0);
}

TEST_F(PkzipMemberTest, AMemberFreedWhileInflatingClosesItsHandle) {
  ASSERT_NE(Next(), nullptr);
  char out[100];
  EXPECT_EQ(qv::ReadEntryData(stream_, entry_, out, sizeof out), 100);
  EXPECT_NE(qv::PkzipInfoOf(entry_)->inflater, nullptr);
  qv::FreePkzipEntry(entry_);  // the sanitizer build sees a leak otherwise
  EXPECT_EQ(entry_, nullptr);
}

TEST_F(PkzipMemberTest, GarbageWhereAHeaderShouldBeIsStatusMinus2) {
  stream_.Seek(5);
  EXPECT_EQ(Next(), nullptr);
  EXPECT_EQ(stream_.status, qv::kPkzipBadHeader);
}

}  // namespace
