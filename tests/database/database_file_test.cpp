// The container: header checks and open results, the title, the trailer,
// the buffered byte streams and their errors, scrambled files, and one
// reader and one writer at a time.
#include <cerrno>
#include <numeric>
#include <vector>

#include "platform/ascii_text.h"
#include "tests/database/database_fixture.h"

namespace qvtest {
namespace {

using qv::HostCall;

constexpr int64_t kRead = qv::kDatabaseReadBufferSize;

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

struct HeaderCase {
  const char* what;
  std::string bytes;
  int32_t result;
};

class HeaderTest : public DatabaseTest {};

TEST_F(HeaderTest, OpenResults) {
  std::string good = Header() + Bytes({0}) + kTrailer;
  std::vector<HeaderCase> cases = {
      {"plain file", good, 0},
      {"15 bytes", good.substr(0, 15), -2},
      {"16 bytes, the smallest header", good.substr(0, 16), 0},
      {"terminator 0D 0A 0A", "QUORVANE" + Bytes({0x0D, 0x0A, 0x0A, 3, 0, 0, 0, 0, 0}), -2},
      {"terminator not 0D", "QUORVANE" + Bytes({0x0A, 0x0A, 0x1A, 3, 0, 0, 0, 0, 0}), -2},
      {"title scan ends at offset 254", "QUORVANE" + std::string(300, 'A'), -2},
      {"title up to offset 253", "QUORVANE" + std::string(246, 'A') + Bytes({0x0D, 0x0A, 0x1A, 3, 0, 0, 0, 0}), 0},
      {"title reaching offset 254", "QUORVANE" + std::string(247, 'A') + Bytes({0x0D, 0x0A, 0x1A, 3, 0, 0, 0, 0}), -2},
  };
  for (int i = 0; i < 8; ++i) {
    std::string bad = good;
    bad[i] = qv::LowerAscii(bad.substr(i, 1))[0];
    cases.push_back({"header word differs", bad, -2});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(PathOf("H.DB"), c.bytes);
    EXPECT_EQ(qv::OpenDatabase(PathOf("H.DB")), c.result == 0);
    EXPECT_EQ(qv::openResult, c.result);
    EXPECT_EQ(qv::CurrentReader.file != nullptr, c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(qv::ReadPosition(), static_cast<int64_t>(c.bytes.find('\x1A') + 6));
    }
    qv::CloseReader();
  }
}

TEST_F(HeaderTest, NoNameMissingFileAndFolder) {
  EXPECT_FALSE(qv::OpenDatabase(""));
  EXPECT_EQ(qv::openResult, 1);
  EXPECT_FALSE(qv::OpenDatabase(PathOf("MISSING.DB")));
  EXPECT_EQ(qv::openResult, 2);
  EXPECT_FALSE(qv::OpenDatabase(dir_.path()));
  EXPECT_EQ(qv::openResult, 5);
  EXPECT_EQ(qv::CurrentReader.file, nullptr);
  EXPECT_FALSE(qv::CreateDatabase(""));
  EXPECT_EQ(qv::openResult, 1);
  EXPECT_FALSE(qv::CreateDatabase(PathOf("NO\\SUCH\\DIR.DB")));
  EXPECT_EQ(qv::openResult, 3);
  EXPECT_EQ(qv::CurrentWriter.file, nullptr);
}

// Without a byte below 0x20 the header scan runs off the end of a short
// file (the end-of-file error, raised from the open) but stops at offset
// 254 in a long one (not a database file).
TEST_F(HeaderTest, NoControlByteAfterHeaderWord) {
  std::string shortFile = "QUORVANE" + std::string(100, 'A');
  WriteFile(PathOf("S.DB"), shortFile);
  EXPECT_EQ(RffMessage([&] { qv::OpenDatabase(PathOf("S.DB")); }), "Unexpected EOF at byte 107");
  EXPECT_EQ(qv::CurrentReader.file, nullptr);

  WriteFile(PathOf("L.DB"), "QUORVANE" + std::string(247, 'A'));
  EXPECT_FALSE(qv::OpenDatabase(PathOf("L.DB")));
  EXPECT_EQ(qv::openResult, -2);
}

TEST_F(HeaderTest, TitleReadAndPositionKept) {
  OpenBytes(Header("ZIP") + Bytes({0x11, 0x22}) + kTrailer);
  EXPECT_EQ(qv::ReadPosition(), 20);
  EXPECT_EQ(qv::GetByte(), 0x11);
  EXPECT_EQ(qv::ReadTitle(), "ZIP");
  EXPECT_EQ(qv::GetByte(), 0x22);
  qv::CloseReader();

  OpenBytes(Header() + kTrailer);
  EXPECT_EQ(qv::ReadTitle(), "");
}

TEST_F(HeaderTest, HeaderValueKept) {
  std::string bytes = "QUORVANE" + Bytes({0x0D, 0x0A, 0x1A, 0x03, 0x78, 0x56, 0x34, 0x12}) + kTrailer;
  OpenBytes(bytes);
  EXPECT_EQ(qv::CurrentReader.file->headerValue, 0x12345678u);
  EXPECT_FALSE(qv::CurrentReader.file->scrambled);
}

TEST(ScrambleTable, IsItsOwnInverseAndMovesEveryByte) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(qv::kScrambleTable[qv::kScrambleTable[b]], b);
    EXPECT_NE(qv::kScrambleTable[b], b);
  }
}

std::string Scrambled(std::string content) {
  qv::ScrambleBytes(reinterpret_cast<uint8_t*>(content.data()), content.size());
  return content;
}

class ScrambledTest : public DatabaseTest {};

// Flags 0x02 (bit 0 clear) read the content through the table; 0x01 and
// 0x03 read it as stored. The header itself is always stored plain.
TEST_F(ScrambledTest, FlagsBitZeroDecides) {
  std::string content = Bytes({0x01, 'K', 0x00, 0x06, 0x05, 0x00}) + kTrailer;
  for (int flags : {0x01, 0x03, 0x02, 0x00}) {
    SCOPED_TRACE(flags);
    bool scrambled = (flags & 1) == 0;
    OpenBytes(Header("ZIP", flags) + (scrambled ? Scrambled(content) : content));
    EXPECT_EQ(qv::CurrentReader.file->scrambled, scrambled);
    EXPECT_EQ(qv::ReadTitle(), "ZIP");
    EXPECT_TRUE(qv::FindKey("K"));
    qv::ExpectType(6, 0);
    EXPECT_EQ(qv::GetNumber(), 5);
    EXPECT_FALSE(qv::MoreItems());
    qv::CloseReader();
  }
}

// Every way bytes come in passes the table: refills, direct transfers, and
// a title read after the buffer has moved on still sees the plain header.
TEST_F(ScrambledTest, LargeFileThroughEveryPath) {
  const size_t size = static_cast<size_t>(3 * kRead);
  std::string content = Pattern(size);
  OpenBytes(Header("T", 0x02) + Scrambled(content));
  std::string got(size - 1000, '\0');
  qv::GetBytes(got.data(), got.size());
  EXPECT_EQ(got, content.substr(0, got.size()));
  EXPECT_EQ(qv::ReadTitle(), "T");
  qv::SeekTo(18 + static_cast<int64_t>(size) - 10);
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(content[size - 10]));
  qv::SeekTo(3);
  EXPECT_EQ(qv::GetByte(), 'R');
}

// Seeks back and forth across buffer boundaries, old and new, and reads
// running over them: each lands on the right plain byte, the header's
// bytes included.
TEST_F(ScrambledTest, SeeksAndReadsAcrossBufferBoundaries) {
  const std::string content = Pattern(static_cast<size_t>(2 * kRead + 100));
  const std::string bytes = Header("T", 0x02) + Scrambled(content);
  OpenBytes(bytes);
  const std::string plain = Header("T", 0x02) + content;
  struct Step {
    int64_t at;
    size_t count;
  };
  const Step steps[] = {
      {kRead - 3, 10}, {2045, 10},     {kRead + 5, 1}, {kRead - 1, 1},       {10, 20},           {2 * kRead - 2, 4},
      {kRead, 2},      {kRead - 1, 2}, {0, 2100},      {2 * kRead + 110, 8}, {kRead - 200, 400},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    qv::SeekTo(step.at);
    std::string got(step.count, '\0');
    qv::GetBytes(got.data(), static_cast<uint32_t>(step.count));
    EXPECT_EQ(got, plain.substr(static_cast<size_t>(step.at), step.count));
    EXPECT_EQ(qv::ReadPosition(), step.at + static_cast<int64_t>(step.count));
    qv::StepBack();
    EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(got.back()));
  }
  qv::SeekTo(kRead);  // the first byte of a refill, then one step before it
  qv::GetByte();
  qv::StepBack();
  qv::StepBack();
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(plain[static_cast<size_t>(kRead - 1)]));
}

class ReaderStreamTest : public DatabaseTest {};

TEST_F(ReaderStreamTest, WordsAreLittleEndian) {
  OpenContent(Bytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF}));
  EXPECT_EQ(qv::GetWord(), 0x1234);
  EXPECT_EQ(qv::GetLongWord(), 0x12345678u);
  EXPECT_EQ(qv::GetByte(), 0xFF);
}

TEST_F(ReaderStreamTest, ReadingPastTheEndNamesTheLastByte) {
  std::string bytes = Header() + Pattern(5000);
  OpenBytes(bytes);
  int64_t n = static_cast<int64_t>(bytes.size());
  qv::SeekTo(n - 1);
  qv::GetByte();
  try {
    qv::GetByte();
    FAIL() << "no error";
  } catch (const qv::EInvalidRFF& e) {
    EXPECT_STREQ(e.what(), "Unexpected EOF at byte 5015");
    EXPECT_STREQ(e.ClassName(), "EInvalidRFF");
    EXPECT_EQ(e.Position(), n - 1);
  }
  EXPECT_EQ(RffMessage([&] { qv::SeekTo(n); }), "Unexpected EOF at byte 5015");
  EXPECT_EQ(RffMessage([&] { qv::SeekTo(n + 100); }), "Unexpected EOF at byte 5115");
}

// Asking raises nothing and moves nothing, on a buffer boundary too; the
// next read past the end still fails as it would have.
TEST_F(ReaderStreamTest, TheEndCanBeAskedForWithoutRunningOffIt) {
  std::string bytes = Header() + Pattern(static_cast<size_t>(2 * kRead - 16));  // ends on a buffer boundary
  OpenBytes(bytes);
  const int64_t n = static_cast<int64_t>(bytes.size());
  for (int64_t at : {int64_t{0}, n - kRead - 1, n - kRead, n - 1}) {
    qv::SeekTo(at);
    EXPECT_FALSE(qv::ReadAtEnd()) << at;
    EXPECT_EQ(qv::ReadPosition(), at);
    EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(bytes[static_cast<size_t>(at)])) << at;
  }
  EXPECT_TRUE(qv::ReadAtEnd());
  EXPECT_EQ(qv::ReadPosition(), n);
  EXPECT_EQ(RffMessage([&] { qv::GetByte(); }), "Unexpected EOF at byte " + std::to_string(n - 1));
  qv::SeekTo(n - 1);
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(bytes.back()));
}

TEST_F(ReaderStreamTest, SeekInsideBufferDoesNotTouchTheFile) {
  const std::string content = Pattern(static_cast<size_t>(3 * kRead));
  OpenContent(content);
  qv::GetByte();
  int64_t reads = Calls(HostCall::Read);
  qv::SeekTo(2000);
  qv::SeekTo(0);
  qv::SeekTo(kRead - 1);
  EXPECT_EQ(Calls(HostCall::Read), reads);
  qv::GetByte();
  EXPECT_EQ(Calls(HostCall::Read), reads);
  qv::SeekTo(2 * kRead);
  EXPECT_EQ(Calls(HostCall::Read), reads + 1);
  EXPECT_EQ(qv::ReadPosition(), 2 * kRead);
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(content[static_cast<size_t>(2 * kRead - 16)]));
}

TEST_F(ReaderStreamTest, StepBackReturnsTheSameByte) {
  std::string content = Pattern(static_cast<size_t>(kRead + 1000));
  OpenContent(content);
  const size_t last = static_cast<size_t>(kRead - 1 - 16);
  qv::SeekTo(kRead - 1);  // the last byte of the first buffer, then the refill
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(content[last]));
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(content[last + 1]));
  qv::StepBack();
  EXPECT_EQ(qv::ReadPosition(), kRead);
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(content[last + 1]));
}

// A remainder of a read buffer or more goes straight to the caller in one
// read; a smaller one comes through the buffer.
TEST_F(ReaderStreamTest, GetBytesDirectAndBuffered) {
  const size_t k = static_cast<size_t>(kRead);
  std::string content = Pattern(10 * k);
  OpenContent(content);
  qv::GetByte();
  int64_t reads = Calls(HostCall::Read);
  std::string big(2 * k + k / 2, '\0');
  qv::GetBytes(big.data(), static_cast<uint32_t>(big.size()));
  EXPECT_EQ(big, content.substr(1, big.size()));
  EXPECT_EQ(Calls(HostCall::Read), reads + 1);
  EXPECT_EQ(qv::ReadPosition(), static_cast<int64_t>(16 + 1 + big.size()));
  EXPECT_EQ(qv::CurrentReader.fill, 0);

  std::string small(k / 2, '\0');
  qv::GetBytes(small.data(), static_cast<uint32_t>(small.size()));
  EXPECT_EQ(small, content.substr(1 + big.size(), small.size()));
  EXPECT_EQ(Calls(HostCall::Read), reads + 2);
  EXPECT_EQ(qv::GetByte(), static_cast<uint8_t>(content[1 + big.size() + small.size()]));

  // One byte left in the buffer, the buffer's size after it read directly.
  std::string exact(k + 1, '\0');
  qv::SeekTo(static_cast<int64_t>(16 + 7 * k));
  qv::SeekTo(static_cast<int64_t>(16 + 8 * k - 1));
  reads = Calls(HostCall::Read);
  qv::GetBytes(exact.data(), static_cast<uint32_t>(exact.size()));
  EXPECT_EQ(exact, content.substr(8 * k - 1, k + 1));
  EXPECT_EQ(Calls(HostCall::Read), reads + 1);
  EXPECT_EQ(qv::CurrentReader.fill, 0);
}

TEST_F(ReaderStreamTest, GetBytesPastTheEnd) {
  std::string content = Pattern(5000);
  OpenContent(content);
  std::vector<uint8_t> out(6000);
  EXPECT_EQ(RffMessage([&] { qv::GetBytes(out.data(), 6000); }), "Unexpected EOF at byte 5015");
  qv::SeekTo(16 + 4000);
  EXPECT_EQ(RffMessage([&] { qv::GetBytes(out.data(), 1500); }), "Unexpected EOF at byte 5015");
  // The same through a direct transfer.
  qv::CloseReader();
  OpenContent(Pattern(static_cast<size_t>(kRead + 5000)));
  out.resize(static_cast<size_t>(3 * kRead));
  EXPECT_EQ(RffMessage([&] { qv::GetBytes(out.data(), static_cast<uint32_t>(out.size())); }),
            "Unexpected EOF at byte " + std::to_string(kRead + 5015));
}

TEST_F(ReaderStreamTest, ReadErrorNamesTheLastByteConsumed) {
  OpenContent(Pattern(static_cast<size_t>(3 * kRead)));
  qv::HostFailCall(HostCall::Read, 1, EIO);
  EXPECT_EQ(RffMessage([&] { qv::SeekTo(kRead + 3000); }), "I/O error 1117 at byte " + std::to_string(kRead + 2999));
}

class WriterTest : public DatabaseTest {};

TEST_F(WriterTest, EmptyDatabaseIsHeaderEndAndTrailer) {
  ASSERT_TRUE(qv::CreateDatabase(PathOf("E.DB")));
  EXPECT_EQ(qv::openResult, 0);
  EXPECT_EQ(qv::WrittenSize(), 16);
  qv::CloseWriter();
  EXPECT_EQ(qv::CurrentWriter.file, nullptr);
  EXPECT_EQ(ReadFile(PathOf("E.DB")), Header() + Bytes({0x00}) + kTrailer);

  ASSERT_TRUE(qv::CreateDatabase(PathOf("T.DB")));
  qv::WriteTitle("ZIP");
  qv::CloseWriter();
  std::string titled = ReadFile(PathOf("T.DB"));
  EXPECT_EQ(titled, Header("ZIP") + Bytes({0x00}) + kTrailer);
  EXPECT_EQ(titled.size(), 16u + 4 + 7);
  ASSERT_TRUE(qv::OpenDatabase(PathOf("T.DB")));
  EXPECT_EQ(qv::ReadTitle(), "ZIP");
  EXPECT_FALSE(qv::FindKey("X"));
  EXPECT_TRUE(qv::FindKey("END"));
}

TEST_F(WriterTest, TitleCutAndOnlyBeforeAnythingIsFlushed) {
  ASSERT_TRUE(qv::CreateDatabase(PathOf("A.DB")));
  qv::WriteTitle(std::string(70, 'T'));
  qv::CloseWriter();
  ASSERT_TRUE(qv::OpenDatabase(PathOf("A.DB")));
  EXPECT_EQ(qv::ReadTitle(), std::string(64, 'T'));
  EXPECT_EQ(qv::ReadPosition(), 16 + 65);
  qv::CloseReader();

  std::string block = Pattern(3000);
  ASSERT_TRUE(qv::CreateDatabase(PathOf("B.DB")));
  qv::PutBytes(block.data(), 3000);
  qv::WriteTitle("LATE");
  qv::CloseWriter();
  EXPECT_EQ(ReadFile(PathOf("B.DB")), Header() + block + Bytes({0x00}) + kTrailer);

  // A title that no longer fits in the buffer is dropped too.
  ASSERT_TRUE(qv::CreateDatabase(PathOf("C.DB")));
  for (int i = 0; i < 2030; ++i) qv::PutByte(0x41);
  qv::WriteTitle("ZIP");
  EXPECT_EQ(qv::WrittenSize(), 16 + 2030);
  qv::CloseWriter();
  EXPECT_EQ(ReadFile(PathOf("C.DB")).substr(0, 16), Header());
}

// A control byte in a title would end the header scan early and make the
// file unreadable, so the title ends before it.
TEST_F(WriterTest, TitleEndsBeforeAControlByte) {
  ASSERT_TRUE(qv::CreateDatabase(PathOf("A.DB")));
  qv::WriteTitle(std::string("AB\rCD", 5));
  qv::CloseWriter();
  EXPECT_EQ(ReadFile(PathOf("A.DB")), Header("AB") + Bytes({0x00}) + kTrailer);
}

TEST_F(WriterTest, BufferFlushesAtFullAndBlocksGoDirect) {
  ASSERT_TRUE(qv::CreateDatabase(PathOf("F.DB")));
  int64_t writes = Calls(HostCall::Write);
  for (int i = 0; i < 2048 - 16 - 1; ++i) qv::PutByte(0x55);
  EXPECT_EQ(Calls(HostCall::Write), writes);
  qv::PutByte(0x55);
  EXPECT_EQ(Calls(HostCall::Write), writes + 1);
  EXPECT_EQ(qv::CurrentWriter.flushed, 2048);
  EXPECT_EQ(qv::CurrentWriter.fill, 0);

  std::string block = Pattern(5000);
  qv::PutByte(0x66);
  qv::PutBytes(block.data(), 5000);
  EXPECT_EQ(Calls(HostCall::Write), writes + 2);  // the one waiting byte and the block, in one write
  EXPECT_EQ(qv::WrittenSize(), 2048 + 1 + 5000);
  qv::CloseWriter();
  std::string file = ReadFile(PathOf("F.DB"));
  EXPECT_EQ(file, Header() + std::string(2032, 0x55) + "\x66" + block + Bytes({0x00}) + kTrailer);
}

TEST_F(WriterTest, WriteErrorCountsTheFailedBytes) {
  ASSERT_TRUE(qv::CreateDatabase(PathOf("F.DB")));
  std::string block = Pattern(5000);
  // The host takes the waiting header bytes, then refuses the block.
  qv::hostCallState.table.writeTwo = [](int fd, const void* first, size_t firstCount, const void*, size_t) {
    return qv::HostCallDefaults().write(fd, first, firstCount);
  };
  qv::HostFailCall(HostCall::Write, 2, ENOSPC);
  EXPECT_EQ(RffMessage([&] { qv::PutBytes(block.data(), 5000); }), "I/O error 112 at byte 5016");
  qv::HostCallsReset();

  // Nothing taken: the waiting bytes are the ones that failed.
  ASSERT_TRUE(qv::CreateDatabase(PathOf("H.DB")));
  qv::HostFailCall(HostCall::Write, 1, ENOSPC);
  EXPECT_EQ(RffMessage([&] { qv::PutBytes(block.data(), 5000); }), "I/O error 112 at byte 16");

  ASSERT_TRUE(qv::CreateDatabase(PathOf("G.DB")));
  qv::HostFailCall(HostCall::Write, 1, EIO);
  EXPECT_EQ(RffMessage([] { qv::CloseWriter(); }), "I/O error 1117 at byte 23");
  EXPECT_EQ(qv::CurrentWriter.file, nullptr);
}

// CreateDatabase holds the file exclusively; a reader cannot share it.
TEST_F(WriterTest, FileBeingWrittenCannotBeOpened) {
  ASSERT_TRUE(qv::CreateDatabase(PathOf("X.DB")));
  EXPECT_FALSE(qv::OpenDatabase(PathOf("X.DB")));
  EXPECT_EQ(qv::openResult, 32);
  qv::CloseWriter();
  EXPECT_TRUE(qv::OpenDatabase(PathOf("X.DB")));
}

class CurrentFileTest : public DatabaseTest {};

// There is one reader and one writer: a second open lets go of the first
// file, and a writer let go of this way gets no trailer.
TEST_F(CurrentFileTest, OpeningAnotherClosesTheCurrentOne) {
  WriteFile(PathOf("A.DB"), Header() + std::string(100, 'a'));
  WriteFile(PathOf("B.DB"), Header() + std::string(100, 'b'));
  ASSERT_TRUE(qv::OpenDatabase(PathOf("A.DB")));
  ASSERT_TRUE(qv::OpenDatabase(PathOf("B.DB")));
  EXPECT_EQ(qv::GetByte(), 'b');
  ASSERT_TRUE(qv::CreateDatabase(PathOf("A.DB"))) << "A.DB is no longer held by a reader";
  qv::PutKeyType("A", 0, 6, 0);
  ASSERT_TRUE(qv::CreateDatabase(PathOf("C.DB")));
  EXPECT_EQ(ReadFile(PathOf("A.DB")), "") << "its waiting bytes went with it";
  EXPECT_FALSE(qv::OpenDatabase(PathOf("A.DB")));
  EXPECT_EQ(qv::openResult, qv::kOpenNotDatabase) << "not a sharing violation: A.DB was closed";
  qv::CloseWriter();
  EXPECT_EQ(ReadFile(PathOf("C.DB")), Header() + Bytes({0}) + kTrailer);
}

TEST_F(CurrentFileTest, ClosingWithNothingOpenDoesNothing) {
  qv::CloseReader();
  qv::CloseWriter();
  EXPECT_EQ(qv::CurrentReader.file, nullptr);
  EXPECT_EQ(qv::CurrentWriter.file, nullptr);
}

}  // namespace
}  // namespace qvtest
