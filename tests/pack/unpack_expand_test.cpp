// Entry data by method: stored, LZW (methods 1 and 2) and deflate packed by
// PACK and unpacked whole; and damaged data of each method, short and long
// data, truncated pack files and a disk that fills up while writing.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/pack/unpack_fixture.h"

namespace qv {
namespace {

std::string Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i % 97) + " of some text\n";
  text.resize(size);
  return text;
}

class UnpackExpandTest : public UnpackFixture {
 protected:
  // The compressed data of each entry of a pack of the files, made by PACK.
  std::vector<VolumeEntry> Packed(const std::map<std::string, std::string>& files, int32_t method) {
    std::filesystem::remove_all(Path("src"));
    Files(files);
    std::filesystem::remove(Path("P.QVZ"));
    Pack("src/*.* P.QVZ", method);
    return Entries("P.QVZ");
  }

  // An entry with the compressed data in blocks of at most 8192.
  static RawEntry Compressed(const std::string& key, const std::string& data, int32_t method, int64_t size) {
    RawEntry e = Stored(key, "\\" + key, data);
    e.method = method;
    e.size = size;
    return e;
  }

  // Compressed data of the bytes.
  std::string CompressedData(const std::string& bytes, int32_t method) {
    return Packed({{"src/F.DAT", bytes}}, method).at(0).data;
  }
};

TEST_F(UnpackExpandTest, EveryMethodGivesBackTheBytes) {
  const std::map<std::string, std::string> files = {
      {"src/EMPTY.DAT", ""},
      {"src/ONE.DAT", "x"},
      {"src/BLOCK.DAT", Pattern(kDataBlockSize, 2)},
      {"src/BLOCK1.DAT", Pattern(kDataBlockSize + 1, 3)},
      {"src/TEXT.TXT", Text(300000)},
      {"src/NOISE.BIN", Pattern(70000, 4)},
  };
  for (int32_t method : {kMethodStored, kMethodLzw, kMethodDeflate}) {
    SCOPED_TRACE("method " + std::to_string(method));
    Packed(files, method);
    const std::string out = "out" + std::to_string(method);
    qvtest::MakeDirs(Path(out));
    std::string lines = Unpack("P.QVZ *.* " + out + "/");
    EXPECT_TRUE(Contains(lines, "6 files found\n")) << lines;
    for (const auto& [name, bytes] : files) EXPECT_EQ(Read(out + "/" + name.substr(4)), bytes) << name;
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(UnpackExpandTest, MethodOneIsLzwWithItsLateWidthChange) {
  // Few enough codes that both widths read the same stream.
  const std::string text = "a short text, a short text, a short text";
  RawEntry e = Compressed("OLD.TXT", CompressedData(text, kMethodLzw), 1, static_cast<int64_t>(text.size()));
  WritePack("DATA.QVZ", {e});
  Unpack("DATA.QVZ");
  EXPECT_EQ(Read("OLD.TXT"), text);
}

TEST_F(UnpackExpandTest, DamagedLzwDataEndsTheRunAndKeepsWhatWasWritten) {
  const std::string text = Text(50000);
  std::string lzw = CompressedData(text, kMethodLzw);
  lzw[0] = 0;  // the stream no longer starts with the clear code
  WritePack("DATA.QVZ", {Compressed("BAD.TXT", lzw, kMethodLzw, 50000)});
  try {
    Unpack("DATA.QVZ");
    ADD_FAILURE() << "no error";
  } catch (const EInvalidRFF& e) {
    EXPECT_STREQ(e.what(), "Illegal code");
  }
  EXPECT_FALSE(ByteIsOpen(unpackRun.output));
  EXPECT_TRUE(Exists("BAD.TXT"));
}

TEST_F(UnpackExpandTest, LzwDataThatEndsEarlyIsReportedAndChecked) {
  const std::string text = Text(50000) + Pattern(10000, 5);
  std::string lzw = CompressedData(text, kMethodLzw);
  ASSERT_GT(lzw.size(), kDataBlockSize);
  WritePack("DATA.QVZ", {Compressed("CUT.TXT", lzw.substr(0, kDataBlockSize), kMethodLzw, 60000),
                         Stored("NEXT.TXT", "\\NEXT.TXT", "next")});
  // From a list file the search goes on after the size box.
  qvtest::WriteFile(Path("names.lst"), "CUT.TXT\nNEXT.TXT\n");
  std::string out = Unpack("DATA.QVZ ^names.lst");
  EXPECT_TRUE(Contains(out, "***Unexpected end of data\n")) << out;
  ASSERT_EQ(boxes_.size(), 1u);
  const std::string written = Read("CUT.TXT");
  EXPECT_EQ(boxes_[0],
            "*** File size recorded as 60000 but file is " + std::to_string(written.size()) + " bytes. Press return ");
  EXPECT_EQ(written, text.substr(0, written.size()));
  EXPECT_EQ(Read("NEXT.TXT"), "next");
}

TEST_F(UnpackExpandTest, BytesAfterTheLzwEndCodeAreAskedAbout) {
  const std::string text = Text(5000);
  const std::string lzw = CompressedData(text, kMethodLzw) + "extra";
  WritePack("DATA.QVZ", {Compressed("MORE.TXT", lzw, kMethodLzw, 5000), Stored("NEXT.TXT", "\\NEXT.TXT", "next")});
  answers_ = {true};
  std::string out = Unpack("DATA.QVZ");
  EXPECT_TRUE(Contains(out, "residual byte count=5\n")) << out;
  EXPECT_EQ(boxes_, std::vector<std::string>{"Continue?"});
  EXPECT_EQ(Read("MORE.TXT"), text);
  EXPECT_EQ(Read("NEXT.TXT"), "next");
  EXPECT_TRUE(Contains(out, "2 files found\n")) << out;

  answers_ = {false};
  EXPECT_THROW(Unpack("DATA.QVZ"), EInvalidRFF);
}

// A large stream and a small one (inflated in one call when whole) of the
// same damage are reported alike.
TEST_F(UnpackExpandTest, DamagedDeflateDataIsReportedAndTheSearchGoesOn) {
  for (const uint32_t size : {200000u, 3000u}) {
    SCOPED_TRACE(size);
    const std::string p = size == 3000 ? "S" : "";  // names of their own: nothing is overwritten
    const std::string text = Text(size);
    std::string deflated = CompressedData(text, kMethodDeflate);
    std::string badCheck = deflated;
    badCheck[badCheck.size() - 1] ^= 0x55;  // the Adler-32 trailer
    std::string badData = deflated;
    badData[2] = 0x07;  // a final block of the reserved type
    RawEntry tail = Compressed(p + "TAIL.TXT", deflated, kMethodDeflate, size);
    tail.blocks.push_back("a block after the end of the stream");
    std::string cut = deflated.substr(0, deflated.size() / 2);
    WritePack("DATA.QVZ", {Compressed(p + "CHECK.TXT", badCheck, kMethodDeflate, size),
                           Compressed(p + "DATA.TXT", badData, kMethodDeflate, size),
                           Compressed(p + "CUT.TXT", cut, kMethodDeflate, size), tail,
                           Stored(p + "NEXT.TXT", "\\" + p + "NEXT.TXT", "next")});
    qvtest::WriteFile(Path("names.lst"), "*.TXT\n*.TXT\n*.TXT\n*.TXT\n*.TXT\n");
    boxes_.clear();
    std::string out = Unpack("DATA.QVZ ^names.lst");
    EXPECT_TRUE(
        Contains(out, "Creating file " + p + "CHECK.TXT\nincorrect data check\n" + ErrorText(-3, "DATA.QVZ") + "\n"))
        << out;
    EXPECT_EQ(Read(p + "CHECK.TXT"), text);
    // zlib names the block type; ISA-L cannot tell it from a bad block header.
    const std::string badBlock = "\n" + ErrorText(-3, "DATA.QVZ") + "\n";
    EXPECT_TRUE(Contains(out, "Creating file " + p + "DATA.TXT\ninvalid block type" + badBlock) ||
                Contains(out, "Creating file " + p + "DATA.TXT\ninvalid block type or header" + badBlock))
        << out;
    EXPECT_TRUE(Contains(out, "Creating file " + p + "CUT.TXT\n" + ErrorText(-5, "DATA.QVZ") + "\n")) << out;
    EXPECT_EQ(Read(p + "TAIL.TXT"), text);
    EXPECT_EQ(Read(p + "NEXT.TXT"), "next");
    // CHECK.TXT and TAIL.TXT came out whole; the other two are short.
    ASSERT_EQ(boxes_.size(), 2u) << out;
    EXPECT_EQ(boxes_[0], "*** File size recorded as " + std::to_string(size) + " but file is 0 bytes. Press return ");
    const std::string cutText = Read(p + "CUT.TXT");
    EXPECT_LT(cutText.size(), text.size());
    EXPECT_EQ(cutText, text.substr(0, cutText.size()));
    EXPECT_TRUE(Contains(out, "5 files found\n")) << out;
  }
}

TEST_F(UnpackExpandTest, StoredDataShorterThanRecordedIsKept) {
  RawEntry e = Stored("S.DAT", "\\S.DAT", Pattern(10000));
  e.size = 20000;
  WritePack("DATA.QVZ", {e});
  Unpack("DATA.QVZ");
  EXPECT_EQ(Read("S.DAT"), Pattern(10000));
  EXPECT_EQ(boxes_, std::vector<std::string>{"*** File size recorded as 20000 but file is 10000 bytes. Press return "});
}

TEST_F(UnpackExpandTest, ATruncatedPackEndsTheRunWithTheDatabaseError) {
  const std::string noise = Pattern(30000);
  Packed({{"src/A.DAT", noise}, {"src/B.DAT", "b"}}, kMethodDeflate);
  const std::string whole = Read("P.QVZ");
  for (size_t keep : {whole.size() - 10, whole.size() / 2, size_t{40}}) {
    SCOPED_TRACE("kept " + std::to_string(keep));
    qvtest::WriteFile(Path("CUT.QVZ"), whole.substr(0, keep));
    EXPECT_THROW(Unpack("CUT.QVZ"), EInvalidRFF);
    ResetDatabaseState();
  }
}

TEST_F(UnpackExpandTest, AFullDiskWhileWritingEndsTheRunWithTheFileClosed) {
  Packed({{"src/A.DAT", Pattern(50000)}}, kMethodStored);
  HostFailCall(HostCall::Write, 3, ENOSPC);
  try {
    Unpack("P.QVZ");
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), 112);
    EXPECT_STREQ(e.what(), "Disk full");
  }
  EXPECT_FALSE(ByteIsOpen(unpackRun.output));
  EXPECT_EQ(Read("A.DAT"), Pattern(50000).substr(0, 2 * kDataBlockSize));
}

}  // namespace
}  // namespace qv
