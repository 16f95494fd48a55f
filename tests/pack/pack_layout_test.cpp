// Pack-file layout: day numbers, attribute sets, relative paths, and the
// bytes of entries and markers as written and read through the database.
#include "pack/pack_layout.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct DayCase {
  int32_t year, month, day;
  int32_t number;
};

TEST(DayNumber, KnownDatesBothWays) {
  const DayCase cases[] = {
      {1956, 3, 1, 1},      {1956, 2, 29, 0},     {1980, 1, 1, 8707},  {2000, 1, 1, 16012},
      {2000, 2, 29, 16071}, {2024, 6, 15, 24944}, {2099, 12, 31, 52536},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
    int32_t y = 0, m = 0, d = 0;
    DayNumberToDate(c.number, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.number;
  }
}

TEST(DayNumber, YearBefore1900IsTakenModulo1900) {
  EXPECT_EQ(DayNumber(1601, 1, 1), 564253);
  int32_t y = 0, m = 0, d = 0;
  DayNumberToDate(564253, y, m, d);
  EXPECT_EQ(y, 3501);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
}

TEST(DayNumber, AllZeroFieldsGiveTheUnconvertibleDay) { EXPECT_EQ(DayNumber(0, 0, 0), -20545); }

TEST(DayNumber, EveryDayOfACenturyRoundTrips) {
  int32_t previous = DayNumber(1956, 2, 29);
  for (int32_t n = previous + 1; n < previous + 36525; ++n) {
    int32_t y = 0, m = 0, d = 0;
    DayNumberToDate(n, y, m, d);
    ASSERT_EQ(DayNumber(y, m, d), n);
    ASSERT_GE(m, 1);
    ASSERT_LE(m, 12);
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 31);
  }
}

TEST(AttributeSet, BitsBothWays) {
  EXPECT_EQ(AttributeSetByte(0x01 | 0x20), 0xA0);  // read-only, archive
  EXPECT_EQ(AttributeSetByte(0), 0x00);
  EXPECT_EQ(AttributeSetByte(0x10), 0x08);
  EXPECT_EQ(AttributeSetByte(0x02), 0x10);
  EXPECT_EQ(AttributeSetByte(0x04), 0x40);
  EXPECT_EQ(AttributeSetByte(0x08 | 0x80 | 0x100), 0x00);  // no room for other bits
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
      {"\\DATA\\", "A.TXT", "A.TXT"},                 // no "\" in common
      {"\\", "\\X\\A.TXT", "X\\A.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeRelativeTo(c.cur, c.path), c.result) << c.cur << " " << c.path;
}

}  // namespace
}  // namespace qv
