// Items: the number, string and set encodings both ways, type bytes,
// stepping over every kind and element type, key lookup, and malformed
// items ending in EInvalidRFF.
#include <climits>
#include <vector>

#include "tests/database/database_fixture.h"

namespace qvtest {
namespace {

using qv::HostCall;

// These tests pin the byte format of items from both sides: writer calls are compared with literal
// bytes, and literal bytes are fed to the reader calls. Written captures what the writer puts
// between the 16-byte header and the seven closing bytes; OpenContent places the reader at offset
// 16, so expected positions are 16 plus the bytes consumed. Most read tests end on a marker byte
// such as 0x42 or 0x5A, which comes out right only if the call before it consumed its exact
// length. Reader and writer are global state, so the order of calls within a test matters.
class ItemTest : public DatabaseTest {};

struct NumberCase {
  int32_t value;
  std::string bytes;
};

// Numbers go out in groups of seven bits, lowest first, with 0x80 set while more follow: 300 is 2
// * 128 + 44, so AC 02. A small negative stores its magnitude with 0x80 on every group and then
// 0x00, so -300 is AC 82 00. At -16777216 that form already takes five bytes; -16777217 goes out
// instead as its 32-bit two's complement pattern, 0xFEFFFFFF, in five groups.
TEST_F(ItemTest, NumbersBothWays) {
  const std::vector<NumberCase> cases = {
      {0, Bytes({0x00})},
      {1, Bytes({0x01})},
      {127, Bytes({0x7F})},
      {128, Bytes({0x80, 0x01})},
      {300, Bytes({0xAC, 0x02})},
      {16383, Bytes({0xFF, 0x7F})},
      {16384, Bytes({0x80, 0x80, 0x01})},
      {2147483647, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07})},
      {-1, Bytes({0x81, 0x00})},
      {-300, Bytes({0xAC, 0x82, 0x00})},
      {-16777216, Bytes({0x80, 0x80, 0x80, 0x88, 0x00})},
      {-16777217, Bytes({0xFF, 0xFF, 0xFF, 0xF7, 0x0F})},
      {INT32_MIN, Bytes({0x80, 0x80, 0x80, 0x80, 0x08})},
  };
  std::string all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Written([&] { qv::PutNumber(c.value); }), c.bytes);
    all += c.bytes;
  }
  // All encodings lie end to end, so a number that read one byte too many or too few would spoil
  // every value after it; 0xEE checks the last one.
  OpenContent(all + Bytes({0xEE}));
  for (const auto& c : cases) EXPECT_EQ(qv::GetNumber(), c.value) << c.value;
  EXPECT_EQ(qv::GetByte(), 0xEE);
}

// A fifth byte ends the number even when its 0x80 bit is set, which bounds the read on endless
// continuation bytes. In the last number the first group gives 0x10, and 0x7F shifted by 28 keeps
// only its low four bits, giving 0xF0000010.
TEST_F(ItemTest, NumberReadsAtMostFiveBytes) {
  OpenContent(Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x80, 0x00, 0x90, 0x80, 0x80, 0x80, 0x7F}));
  EXPECT_EQ(qv::GetNumber(), 0);
  EXPECT_EQ(qv::ReadPosition(), 16 + 5);
  EXPECT_EQ(qv::GetByte(), 0x01);
  EXPECT_EQ(qv::GetNumber(), 0);  // 80 00: zero groups ended by 0x00
  // The fifth byte's high bits fall outside 32 bits.
  EXPECT_EQ(qv::GetNumber(), static_cast<int32_t>(0xF0000010u));
}

TEST_F(ItemTest, IntegerLimits) {
  // The four numbers are 32767, -32768, 32768 and -32769, the last values inside the 16-bit range
  // and the first ones outside it. The second failure starts at the fourth number, so an
  // out-of-range number is consumed before the error is raised.
  OpenContent(Bytes({0xFF, 0xFF, 0x01, 0x80, 0x80, 0x82, 0x00, 0x80, 0x80, 0x02, 0x81, 0x80, 0x82, 0x00}));
  EXPECT_EQ(qv::GetInteger(), 32767);
  EXPECT_EQ(qv::GetInteger(), -32768);
  EXPECT_EQ(RffMessage([] { qv::GetInteger(); }), "Number out of range");
  EXPECT_EQ(RffMessage([] { qv::GetInteger(); }), "Number out of range");
}

TEST_F(ItemTest, Strings) {
  // An empty string is stored as a single space, so it does not read back as empty. The length is
  // one byte, which is why 300 characters are cut to 255.
  EXPECT_EQ(Written([] { qv::PutString(""); }), Bytes({0x01, 0x20}));
  EXPECT_EQ(Written([] { qv::PutString("AB"); }), Bytes({0x02, 'A', 'B'}));
  EXPECT_EQ(Written([] { qv::PutString(std::string(300, 'x')); }), Bytes({0xFF}) + std::string(255, 'x'));

  // The argument of GetString limits what is returned, not what is consumed: with a limit of 3,
  // HELLO gives HEL and LO is stepped over. A stored length of 0 is still read as an empty string,
  // although PutString does not produce it here.
  OpenContent(Bytes({0x01, 0x20, 0x05}) + "HELLO" + Bytes({0x00, 0x03}) + "abc" + Bytes({0x42}));
  EXPECT_EQ(qv::GetString(255), " ");
  EXPECT_EQ(qv::GetString(3), "HEL");
  EXPECT_EQ(qv::GetString(10), "");
  EXPECT_EQ(qv::GetString(0), "");
  EXPECT_EQ(qv::GetByte(), 0x42);
}

TEST_F(ItemTest, Sets) {
  const uint8_t trailingZero[] = {0x20, 0x00};
  const uint8_t allZero[] = {0x00, 0x00, 0x00};
  const uint8_t inner[] = {0x00, 0x81, 0x00, 0x04};
  // Trailing zero bytes of a set are dropped, but one byte always remains, so an all-zero set is
  // 01 00. Zeros before the last nonzero byte stay, because they hold its place.
  EXPECT_EQ(Written([&] { qv::PutSet(trailingZero, 2); }), Bytes({0x01, 0x20}));
  EXPECT_EQ(Written([&] { qv::PutSet(allZero, 3); }), Bytes({0x01, 0x00}));
  EXPECT_EQ(Written([&] { qv::PutSet(inner, 4); }), Bytes({0x04, 0x00, 0x81, 0x00, 0x04}));

  OpenContent(Bytes({0x01, 0x20, 0x03, 0xAA, 0xBB, 0xCC, 0x42}));
  // Filled with 0xFF so that the zero in two[1] can only come from GetSet, which clears the bytes
  // the stored set does not cover.
  uint8_t two[2] = {0xFF, 0xFF};
  qv::GetSet(two, 2);
  EXPECT_EQ(two[0], 0x20);
  EXPECT_EQ(two[1], 0x00);
  qv::GetSet(two, 2);  // three stored: the third is stepped over
  EXPECT_EQ(two[0], 0xAA);
  EXPECT_EQ(two[1], 0xBB);
  EXPECT_EQ(qv::GetByte(), 0x42);
}

TEST_F(ItemTest, TypeBytes) {
  // A type byte holds the kind in its top two bits and the type in the low six: 3 * 64 + 15 is
  // 0xCF. 0x4E is cut to 0x0E, and with kind 2 becomes 0x8E, so an oversized type cannot spill
  // into the kind.
  EXPECT_EQ(Written([] {
              qv::PutType(15, 3);
              qv::PutType(6, 0);
              qv::PutType(0x4E, 2);  // type cut to six bits
              qv::PutEnd();
            }),
            Bytes({0xCF, 0x06, 0x8E, 0x00}));

  OpenContent(Bytes({0xCF, 0xCE, 0x8E, 0x46, 0x00}));
  qv::ExpectType(15, 3);
  EXPECT_EQ(qv::ReadPosition(), 17);
  // The message names the whole expected type byte, 207 being 0xCF, not the type number 15.
  EXPECT_EQ(RffMessage([] { qv::ExpectType(15, 3); }), "expected item type 207");
  EXPECT_EQ(qv::ReadPosition(), 18);  // the wrong byte is consumed
  qv::ItemType t = qv::GetTypeByte();
  EXPECT_EQ(t.type, 14);
  EXPECT_EQ(t.kind, 2);
  // The next byte is 0x46, type 6 with kind 1. The type alone matches, so this shows that the kind
  // is compared too, and that a failed try leaves the byte for the next one.
  EXPECT_FALSE(qv::TryType(6, 0));
  EXPECT_EQ(qv::ReadPosition(), 19);  // put back
  EXPECT_TRUE(qv::TryType(6, 1));
  EXPECT_TRUE(qv::MoreItems() == false);
}

// A key is a length byte, the name, and a number that gives the length of its value or 0 when none
// is recorded. PutKeyType adds the type byte; PutKey stops after the number.
TEST_F(ItemTest, KeysAreCutTo31) {
  std::string name40(40, 'N');
  EXPECT_EQ(Written([&] { qv::PutKeyType(name40, 0, 6, 0); }),
            Bytes({31}) + std::string(31, 'N') + Bytes({0x00, 0x06}));
  EXPECT_EQ(Written([] { qv::PutKey("...", 1); }), Bytes({3, '.', '.', '.', 0x01}));

  // The writer cuts names to 31, but a longer stored name must still be consumed whole: if the
  // nine extra characters stayed, the length would be read from them instead of from AC 82 00.
  OpenContent(Bytes({40}) + name40 + Bytes({0xAC, 0x82, 0x00, 0x33}));
  qv::KeyHeader key = qv::GetKey();
  EXPECT_EQ(key.name, std::string(31, 'N'));
  EXPECT_EQ(key.length, 300u);  // |-300|
  EXPECT_EQ(qv::GetByte(), 0x33);
}

struct SkipCase {
  const char* what;
  std::string item;  // type byte and value
};

// Each item is stepped over exactly: the byte after it must be next.
TEST_F(ItemTest, SkipEveryKindAndElementType) {
  // The top two bits choose the layout: one value, a count and its elements, runs, or a list ended
  // by 0x00. A run is a count, one further field and that many elements, so 02 05 brings 01 02, 01
  // 0A brings 07, and a count of 0 ends the runs. A real is an exponent number, then bytes up to
  // the first without 0x80; exponent 0 has none. In the key items with a length, type byte 0x10
  // would be illegal if parsed, but the recorded length of 3 passes over it.
  const std::vector<SkipCase> cases = {
      {"type 1", Bytes({0x01})},
      {"byte", Bytes({0x02, 0x00})},
      {"byte 3", Bytes({0x03, 0xFF})},
      {"word", Bytes({0x04, 0x00, 0x00})},
      {"real zero", Bytes({0x05, 0x00})},
      {"real", Bytes({0x05, 0x04, 0xFF, 0x80, 0x01})},
      {"real odd exponent", Bytes({0x05, 0x03, 0x12})},
      {"real largest exponent", Bytes({0x05, 0xFC, 0x01, 0x12})},
      {"number", Bytes({0x06, 0xAC, 0x82, 0x00})},
      {"number 7", Bytes({0x07, 0x80, 0x80, 0x80, 0x80, 0x80})},
      {"set", Bytes({0x08, 0x02, 0x00, 0x00})},
      {"string", Bytes({0x09, 0x03, 0x00, 0x00, 0x00})},
      {"string 10", Bytes({0x0A, 0x00})},
      {"string and number", Bytes({0x0B, 0x01, 'a', 0x81, 0x00})},
      {"key item", Bytes({0x0C, 0x01, 'K', 0x00, 0x06, 0x05})},
      {"key item with length", Bytes({0x0C, 0x01, 'K', 0x03, 0x10, 0x00, 0x00})},
      {"key item with negative length", Bytes({0x0C, 0x01, 'K', 0x83, 0x00, 0x10, 0x00, 0x00})},
      {"four bytes", Bytes({0x0D, 0, 0, 0, 0})},
      {"block", Bytes({0x0E, 0x03, 0x00, 0x00, 0x00})},
      {"empty block", Bytes({0x0E, 0x00})},
      {"typed", Bytes({0x0F, 0x46, 0x02, 0x01, 0x02})},
      {"counted", Bytes({0x46, 0x03, 0x01, 0x80, 0x01, 0x02})},
      {"counted zero", Bytes({0x4F, 0x00})},
      {"counted negative", Bytes({0x4F, 0x85, 0x00})},
      {"counted type 1, huge count", Bytes({0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0x07})},
      {"runs", Bytes({0x86, 0x02, 0x05, 0x01, 0x02, 0x01, 0x0A, 0x07, 0x00})},
      {"runs of type 1", Bytes({0x81, 0xFF, 0x00, 0x00})},
      {"no runs", Bytes({0x89, 0x00})},
      {"list", Bytes({0xC9, 0x01, 'a', 0x02, 'b', 'c', 0x00})},
      {"empty list of type 1", Bytes({0xC1, 0x00})},
      {"list of key items", Bytes({0xCC, 0x01, 'A', 0x00, 0x02, 0x00, 0x01, 'B', 0x00, 0xC6, 0x01, 0x00, 0x00})},
      {"list of typed items", Bytes({0xCF, 0x06, 0x01, 0xC2, 0x05, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The 0x00 ends the outer list that SkipItems walks, and accounts for the extra 1 in the
    // expected position.
    OpenContent(c.item + Bytes({0x00, 0x5A}));
    qv::SkipItems();
    EXPECT_EQ(qv::ReadPosition(), static_cast<int64_t>(16 + c.item.size() + 1));
    EXPECT_EQ(qv::GetByte(), 0x5A);
    qv::CloseReader();
  }
}

// SkipItem starts after the type byte, taking type, kind and recorded length as arguments. The
// first count is 0 and the second, 85 00, is -5; neither may be followed by elements.
TEST_F(ItemTest, CountedItemWithZeroOrNegativeCountReadsOnlyTheNumber) {
  OpenContent(Bytes({0x00, 0x85, 0x00, 0x77}));
  qv::SkipItem(6, 1, 0);
  EXPECT_EQ(qv::ReadPosition(), 17);
  qv::SkipItem(6, 1, 0);
  EXPECT_EQ(qv::ReadPosition(), 19);
  EXPECT_EQ(qv::GetByte(), 0x77);
}

struct BadCase {
  const char* what;
  std::string content;
  const char* message;
};

TEST_F(ItemTest, MalformedItems) {
  // The end-of-file cases name the byte before the seek target. The string's 16 bytes start at 18,
  // so the target is 34 and the message says 33; the block starts at 20 and is 16384 long, giving
  // 16403. Exponent 254 is refused while 252 is accepted above. The nested inputs are long enough
  // that the depth limit is met before the data runs out, which would raise the end-of-file error
  // instead.
  const std::vector<BadCase> cases = {
      {"0x00 ends the list at once", Bytes({0x00, 0x10}), "<none>"},
      {"type 0 as item", Bytes({0x40, 0x01, 0x00}), "Illegal item type"},
      {"type 16", Bytes({0x10, 0x00}), "Illegal item type"},
      {"type 63 in a list", Bytes({0xFF, 0x01, 0x00}), "Illegal item type"},
      {"real exponent 254", Bytes({0x05, 0xFE, 0x01, 0x00}), "Number out of range"},
      {"real exponent -260", Bytes({0x05, 0x84, 0x82, 0x00, 0x00}), "Number out of range"},
      {"nested type 0", Bytes({0x0F, 0x00, 0x00}), "Illegal item type"},
      {"key item of type 16", Bytes({0x0C, 0x01, 'K', 0x00, 0x10, 0x00}), "Illegal item type"},
      {"runs off the end", Bytes({0x09, 0x10, 'a'}), "Unexpected EOF at byte 33"},
      {"block past the end", Bytes({0x0E, 0x80, 0x80, 0x01, 0x00}), "Unexpected EOF at byte 16403"},
      // Inputs that would step back for ever, loop on an element without
      // bytes (found by the fuzzer with its check removed) or exhaust the stack.
      {"negative block length", Bytes({0x0E, 0x85, 0x00, 0x00}), "Number out of range"},
      {"list of elements without bytes", Bytes({0xC1, 0x05, 0x00}), "Illegal item type"},
      {"typed items nested without end", std::string(100000, '\x0F'), "Items nested too deep"},
      {"key items nested without end",
       [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += Bytes({0x0C, 0x01, 'K', 0x00});
         return s;
       }(),
       "Items nested too deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenContent(c.content);
    // Comparing the text, and not just that something was raised, tells a refused item from one
    // that merely ran into the end of the file.
    EXPECT_EQ(RffMessage([] { qv::SkipItems(); }), c.message);
    qv::CloseReader();
  }
}

TEST_F(ItemTest, IllegalTypeMetBySkipItem) {
  OpenContent(Bytes({0x01, 0x02}));
  EXPECT_EQ(RffMessage([] { qv::SkipItem(16, 0, 0); }), "Illegal item type");
  EXPECT_EQ(RffMessage([] { qv::SkipItem(0, 0, 0); }), "Illegal item type");
  // The recorded length counts the type byte, which the caller has already consumed, so 2 moves
  // the reader by one, from 16 to 17.
  qv::SkipItem(0, 0, 2);  // a recorded length is trusted without parsing
  EXPECT_EQ(qv::ReadPosition(), 17);
}

// Content: A (number 5), a key with a recorded length over a value of 80016
// bytes, a block of 160000 bytes, B, a block of 64000 bytes (each longer than
// a read buffer, so that every buffer read is a full one); then the
// content's end and the trailer.
std::string LookupContent() {
  static_assert(qv::kDatabaseReadBufferSize < 64000);
  std::string s = Bytes({0x01, 'A', 0x00, 0x06, 0x05});
  // 91 F1 04 is 17 + 113 * 128 + 4 * 16384 = 80017: the type byte 0x0E and 80016 bytes. Those
  // bytes are no valid block of that size, since parsing would take the first 0x01 as the block's
  // length, so only the recorded length leads to the next key.
  s += Bytes({0x04, 'L', 'O', 'N', 'G', 0x91, 0xF1, 0x04, 0x0E}) + std::string(80016, '\x01');  // L = 80017
  // No length is recorded here, so the block's own length, 80 E2 09 or 160000, has to be read
  // before it can be passed.
  s += Bytes({0x03, 'B', 'L', 'K', 0x00, 0x0E, 0x80, 0xE2, 0x09}) + std::string(160000, '\x02');
  s += Bytes({0x01, 'B', 0x00, 0x09, 0x02, 'h', 'i'});
  s += Bytes({0x03, 'P', 'A', 'D', 0x00, 0x0E, 0x80, 0xF4, 0x03}) + std::string(64000, '\x03');
  s += Bytes({0x00}) + kTrailer;
  return s;
}

TEST_F(ItemTest, FindKeyWalksForwardOnly) {
  OpenContent(LookupContent());
  EXPECT_TRUE(qv::FindKey("A"));
  // FindKey leaves the reader on the type byte of the value, ready for ExpectType.
  qv::ExpectType(6, 0);
  EXPECT_EQ(qv::GetNumber(), 5);
  EXPECT_TRUE(qv::FindKey("B"));
  qv::ExpectType(9, 0);
  EXPECT_EQ(qv::GetString(255), "hi");
  EXPECT_FALSE(qv::FindKey("A"));  // never goes back; the list's 0x00 is consumed
  // The trailer takes the last six bytes of the content, after the 0x00 that ended the failed
  // search.
  int64_t trailer = static_cast<int64_t>(16 + LookupContent().size() - 6);
  EXPECT_EQ(qv::ReadPosition(), trailer);
  EXPECT_TRUE(qv::FindKey("END"));  // also consumes the trailer's 0x00 type byte
  EXPECT_EQ(qv::ReadPosition(), trailer + 6);
}

// Values with a recorded length and blocks are passed with one seek each:
// only the buffers at the block's key and past the block are read.

TEST_F(ItemTest, LengthsAndBlocksAreSeekedOver) {
  OpenContent(LookupContent());
  EXPECT_TRUE(qv::FindKey("A"));
  int64_t reads = Calls(HostCall::Read);
  EXPECT_TRUE(qv::FindKey("B"));
  EXPECT_EQ(Calls(HostCall::Read), reads + 2);  // at the block's length, then past the block
}

TEST_F(ItemTest, FindKeyAtTheTrailer) {
  OpenContent(kTrailer);
  EXPECT_TRUE(qv::FindKey("END"));
  EXPECT_EQ(qv::ReadPosition(), 16 + 6);
  // The trailer is found with its last byte consumed, so nothing is left: 16 + 6 bytes end at
  // offset 21.
  EXPECT_EQ(RffMessage([] { qv::GetByte(); }), "Unexpected EOF at byte 21");
}

TEST_F(ItemTest, RequireKey) {
  OpenContent(Bytes({0x01, 'A', 0x00, 0x06, 0x05, 0x00}) + kTrailer);
  EXPECT_EQ(RffMessage([] { qv::RequireKey("B"); }), "B not found");
  // The failed search has run past the content's end, and searches only go forward, so each new
  // one needs the reader set back to the first key.
  qv::SeekTo(16);
  EXPECT_EQ(RffMessage([] { qv::RequireKey(""); }), "<none>");
  qv::SeekTo(16);
  qv::RequireKey("A");
  EXPECT_EQ(qv::GetByte(), 0x06);
}

TEST_F(ItemTest, KeyNamesCompareExactly) {
  // Both values are of type 1, which has no bytes after its type byte, so the keys follow each
  // other directly. The searches show that case counts and that a trailing space is not ignored.
  OpenContent(Bytes({0x03, 'a', 'b', 'c', 0x00, 0x01, 0x02, 'A', 'B', 0x00, 0x01, 0x00}));
  EXPECT_FALSE(qv::FindKey("ABC"));
  qv::SeekTo(16);
  EXPECT_FALSE(qv::FindKey("AB "));
  qv::SeekTo(16);
  EXPECT_TRUE(qv::FindKey("AB"));
}

TEST_F(ItemTest, WrittenItemsReadBack) {
  const uint8_t set[] = {0x05, 0x00, 0x80};
  std::string block(9000, 'z');
  std::string path = PathOf("R.DB");
  ASSERT_TRUE(qv::CreateDatabase(path));
  qv::WriteTitle("ZIP");
  // Kind 3 of type 15 opens a list whose elements each carry their own type byte, which lets a
  // number, a set, a string and a list of blocks share one entry.
  qv::PutKeyType("ENTRY", 0, 15, 3);
  qv::PutType(6, 0);
  qv::PutNumber(-123456);
  qv::PutType(8, 0);
  qv::PutSet(set, 3);
  qv::PutType(9, 0);
  qv::PutString("");
  qv::PutType(14, 3);
  qv::PutBlock(block.data(), 9000);
  qv::PutBlock("xy", 2);
  // The first end closes the list of blocks, the second closes ENTRY. With one missing, NEXT would
  // be read as part of the entry.
  qv::PutEnd();
  qv::PutEnd();
  qv::PutKeyType("NEXT", 0, 6, 0);
  qv::PutNumber(7);
  qv::CloseWriter();

  ASSERT_TRUE(qv::OpenDatabase(path));
  EXPECT_EQ(qv::ReadTitle(), "ZIP");
  EXPECT_TRUE(qv::FindKey("ENTRY"));
  qv::ExpectType(15, 3);
  qv::ExpectType(6, 0);
  EXPECT_EQ(qv::GetNumber(), -123456);
  qv::ExpectType(8, 0);
  // One byte larger than the stored set, so the fourth byte shows the zero fill.
  uint8_t got[4];
  qv::GetSet(got, 4);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{0x05, 0x00, 0x80, 0x00}));
  qv::ExpectType(9, 0);
  EXPECT_EQ(qv::GetString(255), " ");
  qv::ExpectType(14, 3);
  // MoreItems consumes only the 0x00 that ends a list; here it must leave the first byte of the
  // block's length for GetNumber.
  ASSERT_TRUE(qv::MoreItems());
  std::string back(static_cast<size_t>(qv::GetNumber()), '\0');
  qv::GetBytes(back.data(), static_cast<uint32_t>(back.size()));
  EXPECT_EQ(back, block);
  // A list can be left half read: this continues at the second block, passes it and consumes the
  // list's end, so the next MoreItems sees the end of ENTRY.
  qv::SkipItem(14, 3, 0);  // the rest of the block list
  EXPECT_FALSE(qv::MoreItems());
  EXPECT_TRUE(qv::FindKey("NEXT"));
  qv::ExpectType(6, 0);
  EXPECT_EQ(qv::GetNumber(), 7);
  EXPECT_FALSE(qv::MoreItems());
  EXPECT_TRUE(qv::FindKey("END"));

  // A search of the whole content steps over the entry to the trailer.
  qv::SeekTo(20);
  // The content starts at 20 here, because the title adds a space and three letters to the 16-byte
  // header. ENTRY has no recorded length, so each nested item is parsed to get past it.
  EXPECT_FALSE(qv::FindKey("MISSING"));
  EXPECT_TRUE(qv::FindKey("END"));
}

}  // namespace
}  // namespace qvtest
