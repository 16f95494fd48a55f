// Pack-file layout: day numbers, attribute sets, relative paths, and the
// bytes of entries and markers as written and read through the database.
#include "pack/pack_layout.h"

#include <gtest/gtest.h>

#include "platform/calendar.h"
#include "platform/code_page.h"
#include "shell/line_reader.h"
#include "tests/pack/pack_fixture.h"

namespace qv {
namespace {

// One date and its day number. Day 0 is 29 February 1956, so 1 March 1956 is day 1 and earlier
// dates count downwards from 0.
struct DayCase {
  int32_t year, month, day;
  int32_t number;
};

TEST(DayNumber, KnownDatesBothWays) {
  const DayCase cases[] = {
      {1956, 3, 1, 1},      {1956, 2, 29, 0},     {1980, 1, 1, 8707},    {2000, 1, 1, 16012},
      {2000, 2, 29, 16071}, {2024, 6, 15, 24944}, {2099, 12, 31, 52536},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
    int32_t y = 0, m = 0, d = 0;
    DayNumberToDate(c.number, y, m, d);
    // Packs the three fields into one number, so that a single comparison covers the whole date:
    // 29 February 2000 becomes 20000229.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.number;
  }
}

// The year is reduced modulo 1900 and counted from 1900: 2000 gives 100 and comes back as 2000,
// but 1601 stays 1601 and comes back as 1900 + 1601 = 3501. The number also fits a calendar in
// which every fourth year is a leap year, 2100 included; leaving out the twelve century years that
// the Gregorian rule skips up to 3501 would give 564241 instead.
TEST(DayNumber, YearBefore1900IsTakenModulo1900) {
  EXPECT_EQ(DayNumber(1601, 1, 1), 564253);
  int32_t y = 0, m = 0, d = 0;
  DayNumberToDate(564253, y, m, d);
  EXPECT_EQ(y, 3501);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
}

// Zero fields are counted through like a date: year 0 stands for 1900, and month 0, day 0 lies at
// 30 November 1899, with 1900 taken as a leap year. The entry writer depends on this value for
// times it can't convert.
TEST(DayNumber, AllZeroFieldsGiveTheUnconvertibleDay) { EXPECT_EQ(DayNumber(0, 0, 0), -20545); }

TEST(DayNumber, EveryDayOfACenturyRoundTrips) {
  int32_t previous = DayNumber(1956, 2, 29);
  // Runs from day 1, 1 March 1956, to day 36524, 28 February 2056. A hundred years with 25 leap
  // days have 36525 days, so day 36525 would be the next 29 February.
  for (int32_t n = previous + 1; n < previous + 36525; ++n) {
    int32_t y = 0, m = 0, d = 0;
    DayNumberToDate(n, y, m, d);
    // ASSERT stops at the first bad day; EXPECT would go on and could report thousands of days
    // after one mistake.
    ASSERT_EQ(DayNumber(y, m, d), n);
    ASSERT_GE(m, 1);
    ASSERT_LE(m, 12);
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 31);
  }
}

// The stored byte has its own bit order, so attribute bits are moved, not copied: 0x10 becomes
// 0x08 and 0x04 becomes 0x40.
TEST(AttributeSet, BitsBothWays) {
  EXPECT_EQ(AttributeSetByte(0x01 | 0x20), 0xA0);  // read-only, archive
  EXPECT_EQ(AttributeSetByte(0), 0x00);
  EXPECT_EQ(AttributeSetByte(0x10), 0x08);
  EXPECT_EQ(AttributeSetByte(0x02), 0x10);
  EXPECT_EQ(AttributeSetByte(0x04), 0x40);
  EXPECT_EQ(AttributeSetByte(0x08 | 0x80 | 0x100), 0x00);  // no room for other bits
  // Only bits that have a place in the set can make the round trip. 0x37 is all five of them
  // together: 0x01, 0x02, 0x04, 0x10 and 0x20.
  for (int32_t a : {0x00, 0x01, 0x02, 0x04, 0x10, 0x20, 0x37}) EXPECT_EQ(AttributesFromSetByte(AttributeSetByte(a)), a);
}

TEST(MakeRelative, AgainstCurrentDirectory) {
  struct Case {
    const char* cur;
    const char* path;
    const char* result;
  } cases[] = {
      {"\\DATA\\SUB\\", "\\DATA\\SUB\\A.TXT", "A.TXT"},
      {"\\DATA\\SUB\\", "\\DATA\\B.TXT", "..\\B.TXT"},
      {"\\DATA\\SUB\\", "\\OTHER\\C.TXT", "..\\..\\OTHER\\C.TXT"},
      {"\\DATA\\", "\\DATA\\A.TXT", "A.TXT"},
      {"\\DATA\\", "\\OTHER\\B.TXT", "..\\OTHER\\B.TXT"},
      {"\\data\\", "\\DATA\\x\\A.TXT", "x\\A.TXT"},  // case of letters ignored
      {"\\DATA\\", "A.TXT", "A.TXT"},                // no "\" in common
      {"\\", "\\X\\A.TXT", "X\\A.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeRelativeTo(c.cur, c.path), c.result) << c.cur << " " << c.path;
}

// A database's content as written: the bytes after its 16-byte header,
// without the content end and trailer.
class LayoutTest : public PackFixture {
 protected:
  void Create() { ASSERT_TRUE(CreateDatabase(Path("T.DB"))); }
  std::string Content() {
    // The content end and trailer checked below are in the file only once the writer is closed, so
    // nothing more can be written after a call to Content.
    CloseWriter();
    std::string bytes = qvtest::ReadFile(Path("T.DB"));
    // The length 7 must be given, because the trailer holds zero bytes and a plain literal would
    // end at the first one. EXPECT is used since ASSERT can't return from a function with a
    // result.
    EXPECT_EQ(bytes.substr(bytes.size() - 7), std::string("\0\3END\0\0", 7));
    return bytes.substr(16, bytes.size() - 16 - 7);
  }
  // Opens the file and reads the first entry's key and header.
  EntryHeader ReadBack(int32_t& segment, std::string& key) {
    EXPECT_TRUE(OpenDatabase(Path("T.DB")));
    KeyHeader header = GetKey();
    key = header.name;
    return ReadEntryHeader(segment);
  }
};

TEST_F(LayoutTest, EmptyStoredEntryBytes) {
  Create();
  qv::Run.activeMethod = 0;
  WriteEntryHeader(false, "C:\\DATA\\A.TXT", FileTimeOf(2000, 1, 1, 12, 34, 56), 0, 0x01 | 0x20);
  // WriteEntryHeader leaves both the data list and the entry's item list open. The first PutEnd
  // closes the data, the second the entry.
  PutEnd();
  PutEnd();
  // Numbers are written seven bits at a time, lowest first, with the high bit set while more
  // follow: 8C 7D is 12 + 125 * 128 = 16012. 46 05 announces an array of five numbers: day, hour,
  // minute, second and segment.
  EXPECT_EQ(Hex(Content()),
            "05 41 2E 54 58 54 00 CF "                 // key A.TXT, L 0, typed list
            "06 00 "                                   // method 0
            "46 05 8C 7D 0C 22 38 01 "                 // day 16012, 12:34:56, segment 1
            "07 00 "                                   // size 0
            "08 01 A0 "                                // read-only, archive
            "09 0B 5C 44 41 54 41 5C 41 2E 54 58 54 "  // \DATA\A.TXT without its drive
            "CE 00 00");                               // no block, end of data, end of entry
  // The header carried segment 1 and then moved the counter on, ready for the next entry.
  EXPECT_EQ(packLayout.segmentCounter, 2);
}

// A moved marker has the key "..." with L 0 and the same items as a real header, but no data list.
// WriteEntryHeader closes the marker itself, so no PutEnd follows, and the segment counter stays
// where it was. The size 5000 appears as 88 27, which is 8 + 39 * 128.
TEST_F(LayoutTest, MovedMarkerCarriesTheItemsAndNoData) {
  Create();
  qv::Run.activeMethod = 3;
  packLayout.segmentCounter = 1;
  WriteEntryHeader(true, "\\X\\B.BIN", FileTimeOf(1980, 1, 1, 0, 0, 0), 5000, 0);
  EXPECT_EQ(Hex(Content()),
            "03 2E 2E 2E 00 CF 06 03 46 05 83 44 00 00 00 01 07 88 27 08 01 00 09 08 5C 58 5C 42 2E 42 49 4E 00");
  EXPECT_EQ(packLayout.segmentCounter, 1);
}

// The split marker shares the key "..." with the moved marker; L 1 and an empty item list tell it
// apart. A setting's name is trimmed and put in upper case, its only item is the value, and an
// empty value is stored as one blank (09 01 20).
TEST_F(LayoutTest, SplitMarkerAndSettingEntryBytes) {
  Create();
  WriteSplitMarker();
  WriteSettingEntry(" colour ", "");
  EXPECT_EQ(Hex(Content()), "03 2E 2E 2E 01 CF 00 06 43 4F 4C 4F 55 52 00 CF 09 01 20 00");
}

TEST_F(LayoutTest, LongNameKeyIsCutBeforeTrimming) {
  Create();
  // 30 letters, a blank, then more: the cut leaves the blank at the end.
  std::string name = "abcdefghijklmnopqrstuvwxyzabcd efgh.txt";
  ASSERT_EQ(name.size(), 39u);
  // The key is cut to 31 bytes first, here 30 letters and the blank, and trimmed afterwards to 30.
  // In the opposite order the blank would stay at the end of the key.
  WriteEntryHeader(false, "\\" + name + "X", 0, 1, 0);
  int32_t segment = 0;
  std::string key;
  CloseWriter();
  ReadBack(segment, key);
  EXPECT_EQ(key, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
  EXPECT_EQ(EntryKeyName("\\D\\" + std::string(40, 'n')), std::string(31, 'N'));
}

// Names leave in the pack code page when it holds every character, else
// in UTF-8, cut on a character; they come back as UTF-8.
TEST_F(LayoutTest, NamesInThePackCodePageAndCutOnACharacter) {
  const std::string oe = "\xC3\xB6", ue = "\xC3\x9C", sz = "\xC3\x9F", nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
  const std::string smile = "\xF0\x9F\x98\x80";
  struct Row {
    int codePage;
    std::string path;
    std::string keyBytes;
    std::string pathBytes;
    std::string key;  // as read back
  };
  // Keys have only their ASCII letters put in upper case, so F6 and E9 stay as they are. Limits
  // count stored bytes: in row 2 the 30 letters and a one-byte D6 just fill 31, while row 5 needs
  // 32 in UTF-8 and falls back to 30. Some literals are split because a following E would be read
  // as part of the hex escape.
  const Row rows[] = {
      /* 0 */ {1252, "\\D\\Gr" + oe + sz + "e.txt",
               "GR\xF6\xDF"
               "E.TXT",
               "\\D\\Gr\xF6\xDF"
               "e.txt",
               "GR" + oe + sz + "E.TXT"},
      /* 1 */
      {1252, "\\D\\Caf\xC3\xA9 " + ue + ".doc", "CAF\xE9 \xDC.DOC", "\\D\\Caf\xE9 \xDC.doc",
       "CAF\xC3\xA9 " + ue + ".DOC"},
      /* 2 */
      {1252, "\\D\\" + std::string(30, 'a') + "\xC3\x96l.txt", std::string(30, 'A') + "\xD6",
       "\\D\\" + std::string(30, 'a') + "\xD6l.txt", std::string(30, 'A') + "\xC3\x96"},
      // No place in 1252: UTF-8, the key cut back to a 3- and a 4-byte character's first byte.
      /* 3 */
      {1252, "\\D\\" + std::string(29, 'b') + nihon + ".txt", std::string(29, 'B'),
       "\\D\\" + std::string(29, 'b') + nihon + ".txt", std::string(29, 'B')},
      /* 4 */
      {1252, "\\" + std::string(29, 'c') + smile, std::string(29, 'C'), "\\" + std::string(29, 'c') + smile,
       std::string(29, 'C')},
      // UTF-8 throughout: a 2-byte character cut.
      /* 5 */
      {kCodePageUtf8, "\\" + std::string(30, 'a') + "\xC3\x96l.txt", std::string(30, 'A'),
       "\\" + std::string(30, 'a') + "\xC3\x96l.txt", std::string(30, 'A')},
      // The 255 cut of the path inside a 3-byte character.
      /* 6 */
      {1252, "\\" + std::string(252, 'd') + nihon, std::string(31, 'D'), "\\" + std::string(252, 'd'),
       std::string(31, 'D')},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    codePageState.pack = row.codePage;
    Create();
    WriteEntryHeader(false, row.path, 0, 1, 0);
    CloseWriter();
    const std::string bytes = qvtest::ReadFile(Path("T.DB"));
    // The first key starts right behind the 16-byte file header, as a length byte and then its
    // characters.
    EXPECT_EQ(bytes.substr(16, 1 + row.keyBytes.size()), static_cast<char>(row.keyBytes.size()) + row.keyBytes);
    EXPECT_NE(bytes.find(static_cast<char>(row.pathBytes.size()) + row.pathBytes), std::string::npos);
    int32_t segment = 0;
    std::string key;
    const EntryHeader header = ReadBack(segment, key);
    // Whether the key is in UTF-8 is known only from the header read after it, so the key is
    // decoded here as a separate step. The path has already been converted.
    DecodePackName(key, header.utf8Names);
    EXPECT_EQ(key, row.key);
    // Read back in UTF-8: the path as given, but for its cut.
    EXPECT_EQ(header.path, row.path.substr(0, header.path.size()));
    // The prefix comparison above would accept a path that came back too short, even an empty one.
    // UTF-8 takes at least as many bytes as the code page, so the stored length is the lower
    // bound.
    EXPECT_GE(header.path.size(), row.pathBytes.size());
    // The next row creates the same T.DB again, so the reader has to let go of it first.
    CloseReader();
  }
}

// A key that an earlier writer cut inside a UTF-8 character reads without
// the piece; a setting's value keeps its bytes.
TEST_F(LayoutTest, OldUtf8KeysAndSettingValues) {
  // C3 opens a two-byte character whose second byte was cut off, so decoding drops it.
  std::string key = std::string(30, 'A') + "\xC3";
  DecodePackName(key, true);
  EXPECT_EQ(key, std::string(30, 'A'));
  Create();
  // FC followed by n isn't valid UTF-8, so a value put through name decoding would not come back
  // unchanged.
  WriteSettingEntry("colour", "gr\xFCn");
  CloseWriter();
  int32_t segment = 0;
  const EntryHeader header = ReadBack(segment, key);
  EXPECT_EQ(header.path, "gr\xFCn");
}

TEST_F(LayoutTest, HeaderReadsBackWithTimeSizeAttributesAndSegment) {
  Create();
  qv::Run.activeMethod = 2;
  packLayout.segmentCounter = 3;
  const int64_t time = FileTimeOf(2024, 6, 15, 23, 59, 58);
  // File times count units of 100 nanoseconds, so the added 1234567 is about 0.12 seconds. The
  // stored time has no field for it, and it is gone when read back.
  WriteEntryHeader(false, "\\DOCS\\Report.Txt", time + 1234567, 123456789, 0x01 | 0x02 | 0x04 | 0x20);
  CloseWriter();
  int32_t segment = 0;
  std::string key;
  // Cleared so that the 2 expected below can only have come from the file.
  qv::Run.activeMethod = 0;
  EntryHeader header = ReadBack(segment, key);
  EXPECT_EQ(key, "REPORT.TXT");
  EXPECT_EQ(segment, 3);
  EXPECT_EQ(qv::Run.activeMethod, 2);
  EXPECT_EQ(header.fileTime, time);  // whole seconds
  EXPECT_EQ(header.size, 123456789u);
  EXPECT_EQ(header.attributes, 0x01 | 0x02 | 0x04 | 0x20);
  EXPECT_EQ(header.path, "\\DOCS\\Report.Txt");
  // ReadEntryHeader must not consume this byte: the code that reads the data checks for the block
  // list itself before it expands anything.
  EXPECT_EQ(GetByte(), 0xCE);  // left at the data type byte
}

TEST_F(LayoutTest, Year1601IsStoredModulo1900AndReadsBackAs3501) {
  Create();
  WriteEntryHeader(false, "\\OLD.TXT", 0, 0, 0);  // file time 0: 1 January 1601
  CloseWriter();
  std::string bytes = qvtest::ReadFile(Path("T.DB"));
  // 9D B8 22 is 29 + 56 * 128 + 34 * 16384 = 564253. The three zeros are the time of day and 01 is
  // the segment.
  EXPECT_NE(Hex(bytes).find("46 05 9D B8 22 00 00 00 01"), std::string::npos);  // day 564253
  int32_t segment = 0;
  std::string key;
  EXPECT_EQ(ReadBack(segment, key).fileTime, FileTimeOf(3501, 1, 1, 0, 0, 0));
}

TEST_F(LayoutTest, UnconvertibleTimeIsStoredAsAllZeroFields) {
  Create();
  WriteEntryHeader(false, "\\X.TXT", -1, 0, 0);
  CloseWriter();
  std::string bytes = qvtest::ReadFile(Path("T.DB"));
  // A negative number is written as its magnitude, with the high bit also set on the last group
  // and a 00 after it: 20545 alone would be C1 A0 01, so -20545 is C1 A0 81 00. The next three
  // zeros are the time, then comes segment 1.
  EXPECT_NE(Hex(bytes).find("46 05 C1 A0 81 00 00 00 00 01"), std::string::npos);  // day -20545
}

TEST_F(LayoutTest, RelativePathsAgainstTheCurrentDirectory) {
  qvtest::MakeDirs(Path("DATA"));
  const std::string before = FsCurrentDir(' ');
  ASSERT_TRUE(FsChangeDir(Path("DATA")));
  std::string cur = FsCurrentDir(' ');
  ASSERT_TRUE(FsChangeDir(before));
  qv::Run.relativePaths = true;
  Create();
  // The directory that is current while the header is written decides the relative path. Create
  // ran in another one, yet A.TXT is expected relative to DATA.
  ASSERT_TRUE(FsChangeDir(cur));
  WriteEntryHeader(false, cur + "A.TXT", 0, 0, 0);
  PutEnd();
  PutEnd();
  WriteEntryHeader(false, ProgramPath("OTHER\\B.TXT"), 0, 0, 0);
  ASSERT_TRUE(FsChangeDir(before));
  CloseWriter();
  ASSERT_TRUE(OpenDatabase(Path("T.DB")));
  int32_t segment = 0;
  GetKey();
  EXPECT_EQ(ReadEntryHeader(segment).path, "A.TXT");
  // Passes over what is left of the first entry, its data list included, so that the next GetKey
  // stands at a key.
  SkipItems();
  GetKey();
  EXPECT_EQ(ReadEntryHeader(segment).path, "..\\OTHER\\B.TXT");
}

// A setting entry stores no method, time, size or attributes. The reader supplies zero time and
// size, segment 1, and kSettingAttributes, by which the pack reader tells settings from files.
TEST_F(LayoutTest, SettingEntryReadsWithItsValueAsPath) {
  Create();
  WriteSettingEntry("colour", "deep blue");
  CloseWriter();
  int32_t segment = 0;
  std::string key;
  EntryHeader header = ReadBack(segment, key);
  EXPECT_EQ(key, "COLOUR");
  EXPECT_EQ(header.attributes, kSettingAttributes);
  EXPECT_EQ(header.path, "deep blue");
  EXPECT_EQ(header.size, 0u);
  EXPECT_EQ(header.fileTime, 0);
  EXPECT_EQ(segment, 1);
}

TEST_F(LayoutTest, TimeArrayOfFourValuesReadsAsSegmentOne) {
  Create();
  PutKeyType("A", 0, kTypeTyped, kKindList);
  PutType(kTypeNumber, kKindSingle);
  PutNumber(0);
  PutType(kTypeNumber, kKindCounted);
  // The leading 4 is the count; the values are the day, hour, minute and second. With no fifth
  // value the segment defaults to 1.
  for (int32_t v : {4, 16012, 1, 2, 3}) PutNumber(v);
  PutType(kTypeSizeItem, kKindSingle);
  PutNumber(7);
  const uint8_t set[2] = {0, 0};
  PutType(kTypeSet, kKindSingle);
  PutSet(set, 2);
  PutType(kTypeString, kKindSingle);
  PutString("\\A");
  PutType(kTypeBlock, kKindList);
  PutEnd();
  PutEnd();
  CloseWriter();
  int32_t segment = 0;
  std::string key;
  EntryHeader header = ReadBack(segment, key);
  EXPECT_EQ(segment, 1);
  EXPECT_EQ(header.fileTime, FileTimeOf(2000, 1, 1, 1, 2, 3));
  EXPECT_EQ(header.size, 7u);
}

TEST_F(LayoutTest, MethodAboveTheAcceptedOneEndsWithRuntimeError224) {
  Create();
  qv::Run.activeMethod = 3;
  WriteEntryHeader(false, "\\A.TXT", 0, 0, 0);
  CloseWriter();
  // Set only after writing, so that the file holds method 3 while the reader accepts no more than
  // 2. The message gives these method numbers as versions.
  qv::Run.packMethod = 2;  // after LZW
  int32_t segment = 0;
  std::string key;
  EXPECT_EQ(HaltCode([&] { ReadBack(segment, key); }), 224);
  EXPECT_NE(Output().find("Database version is 3 but this program handles only version 2\n"), std::string::npos);
}

TEST_F(LayoutTest, MissingItemRaisesTheExpectedTypeError) {
  Create();
  PutKeyType("A", 0, kTypeTyped, kKindList);
  PutType(kTypeNumber, kKindSingle);
  PutNumber(0);
  // Items are read in a fixed order and none of them may be left out. The 70 in the message is the
  // type byte 0x46: number, type 6, with the counted kind 0x40.
  PutType(kTypeSizeItem, kKindSingle);  // the time array is missing
  PutNumber(0);
  CloseWriter();
  int32_t segment = 0;
  std::string key;
  try {
    ReadBack(segment, key);
    FAIL() << "no error";
  } catch (const EInvalidRFF& e) {
    EXPECT_NE(std::string(e.what()).find("expected item type 70"), std::string::npos) << e.what();
  }
}

// INI lines through the line reader.
TEST_F(LayoutTest, SettingsOfTheQuorvaneSectionOnly) {
  qvtest::WriteFile(Path("A.INI"),
                    "top = 1\n"
                    "[other]\n"
                    "skipped=2\n"
                    "[Quorvane]\n"
                    "averyveryverylongkey =  value with = sign  \n"
                    "empty=\n"
                    "no equals sign\n");
  TextFile file;
  ASSERT_TRUE(FsOpenText(file, Path("A.INI"), FsMode::Read));
  Reader.lineSource = 0;
  qv::Run.endOfInput = false;
  // Starting inside the wanted section makes lines ahead of the first heading count, which is why
  // TOP is in the result.
  packLayout.iniSection = kIniSection;
  std::vector<std::string> settings;
  while (true) {
    std::string key, value;
    bool setting = ReadNextSetting(file, key, value);
    // Tested before the result is used, because false alone doesn't mean the end: a line without
    // "=" gives false too, and reading goes on.
    if (qv::Run.endOfInput) break;
    if (setting) settings.push_back(key + "|" + value);
  }
  TextClose(file);
  // Keys are put in upper case and cut to 15 characters. The line is split at its first "=";
  // blanks before the value are dropped, those after it are kept, and an empty value still counts
  // as a setting.
  EXPECT_EQ(settings, (std::vector<std::string>{"TOP|1", "AVERYVERYVERYLO|value with = sign  ", "EMPTY|"}));
}

}  // namespace
}  // namespace qv
