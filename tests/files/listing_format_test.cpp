/*
 * Checks the text that entry lines, times and stamps get under chosen regional formats and time
 * zones. UseFormats puts the formats in Locale.seam and then resets the formatter, since the
 * values are read once and kept. The fixture resets the base layers around each test and starts
 * from day-first dates in UTC; a test moves the zone through Clock.timeZone. Entries are built by
 * hand, as Report does, and released with FreeFileList.
 */
#include "files/listing_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/file_list.h"
#include "platform/clock.h"
#include "tests/support/reset_layers.h"

namespace qv {
namespace {

// Applies no time zone: the fields are taken as UTC, whatever Clock.timeZone says. A failed
// conversion fails the test but does not stop it.
int64_t FileTimeOf(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
  SystemTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  int64_t fileTime = 0;
  EXPECT_TRUE(PlatformSystemTimeToFileTime(time, fileTime));
  return fileTime;
}

// Regional settings from the locale seam, local time in UTC unless a test
// chooses a zone.
class ListingFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetBaseLayers();
    // Order and separators count here: the expected lines show a four-digit year despite %y, and
    // no seconds despite %S.
    UseFormats("en_GB.UTF-8", "%d/%m/%y", "%H:%M:%S");
    Clock.timeZone = "UTC0";
  }
  void TearDown() override {
    qvtest::ResetBaseLayers();
    ResetListingFormat();  // above the base layers
  }
  static void UseFormats(const std::string& name, const std::string& date, const std::string& time) {
    Locale.seam = LocaleFormats{name, date, time};
    ResetListingFormat();
  }

  // REPORT.TXT in C:\DATA\ of 4096 bytes, written 15 January 2018 10:30 UTC.
  struct Report {
    FileEntry* node = NewDirectoryNode("C:\\DATA\\");
    FileEntry* entry = NewFileEntry("REPORT.TXT");
    Report() {
      entry->Directory = node;
      EntryDetails& details = AttachDetails(entry);
      details.Size = 4096;
      details.LastWriteTime = FileTimeOf(2018, 1, 15, 10, 30);
    }
    ~Report() { FreeFileList(entry); }
  };
};

TEST_F(ListingFormatTest, TwoDigitsAndTime) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(99), "99");
  SystemTime time;
  time.hour = 14;
  time.minute = 7;
  EXPECT_EQ(FormatTime(time), "14:07");
}

TEST_F(ListingFormatTest, EntryLineOfThePackFields) {
  Report report;
  EXPECT_EQ(FormatEntryLine(report.entry, kPackFields), "\\DATA\\REPORT.TXT 4096 15/01/2018 10:30");
  // The PKZIP fields leave out the directory, although the entry has a node.
  EXPECT_EQ(FormatEntryLine(report.entry, kPkzipFields), "REPORT.TXT 4096 15/01/2018 10:30");
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldSize | kFieldTime), "4096 10:30");
  // Local time: 09:30 UTC is 10:30 in Central Europe in winter.
  Clock.timeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
  // POSIX zone strings count hours west of UTC as positive, so CET-1 is one hour ahead.
  report.entry->Details()->LastWriteTime = FileTimeOf(2018, 1, 15, 9, 30);
  EXPECT_EQ(FormatEntryLine(report.entry, kPackFields), "\\DATA\\REPORT.TXT 4096 15/01/2018 10:30");
}

TEST_F(ListingFormatTest, MonthFirstAndOtherSeparatorsFromTheSeam) {
  Report report;
  UseFormats("en_US.UTF-8", "%m/%d/%Y", "%r");
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldDate), "01/15/2018");
  UseFormats("de_DE.UTF-8", "%d.%m.%Y", "%H.%M");
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldDate | kFieldTime), "15.01.2018 10.30");
  // The name decides: under "C" the month-first pattern is passed over for the day-first date with
  // slashes.
  UseFormats("C", "%m/%d/%y", "%H:%M:%S");  // C has no regional settings
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldDate), "15/01/2018");
}

TEST_F(ListingFormatTest, HostLocales) {
  Report report;
  Locale.seam.reset();
  const char* saved = std::getenv("LC_ALL");
  // Copied before the first setenv, which may invalidate the pointer from getenv.
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("LC_ALL", "en_US.UTF-8", 1);
  ResetListingFormat();
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldDate | kFieldTime), "01/15/2018 10:30");
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  ResetListingFormat();
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldDate | kFieldTime), "15.01.2018 10:30");
  // Read once and kept: a later change of the locale is not seen.
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldDate), "15.01.2018");
  // savedValue is empty for an unset variable and for an empty one, so the pointer decides between
  // restoring and removing.
  if (saved != nullptr) {
    setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST_F(ListingFormatTest, SizeIsTheLow32Bits) {
  Report report;
  // 5 * 2^30 is 5368709120; less 2^32 (4294967296) that leaves 1073741824.
  report.entry->Details()->Size = 5ull << 30;
  EXPECT_EQ(FormatEntryLine(report.entry, kFieldSize), "1073741824");
}

TEST_F(ListingFormatTest, PkzipEntriesWithoutNodes) {
  FileEntry* entry = NewFileEntry("SUB\\FILE.TXT");
  AttachDetails(entry).Size = 12;
  // Without a node, a name that holds its own path gets no backslash in front. The write time was
  // not set and prints as the first day of 1601.
  EXPECT_EQ(FormatEntryLine(entry, kPkzipFields | kFieldDirectory), "SUB\\FILE.TXT 12 01/01/1601 00:00");
  FileEntry* flat = NewFileEntry("FILE");
  // A bare name does get the backslash, and an entry without details has size 0.
  EXPECT_EQ(FormatEntryLine(flat, kFieldDirectory | kFieldName | kFieldExtension | kFieldSize), "\\FILE 0");
  FreeFileList(entry);
  FreeFileList(flat);
}

TEST_F(ListingFormatTest, DirectoryOfANodeLosesItsDriveAndGainsABackslash) {
  FileEntry* node = NewDirectoryNode("D:\\TREE\\SUB");
  FileEntry* entry = NewFileEntry("A.B.C");
  entry->Directory = node;
  EXPECT_EQ(FormatEntryLine(entry, kFieldDirectory | kFieldName | kFieldExtension), "\\TREE\\SUB\\A.B.C");
  // The extension starts at the last dot and includes it.
  EXPECT_EQ(FormatEntryLine(entry, kFieldExtension), ".C");
  FreeFileList(entry);
}

TEST_F(ListingFormatTest, ControlBytesBecomeZeroAndLinesAreCut) {
  FileEntry* entry = NewFileEntry("A\x01\x10\x11.TXT");
  // The length 8 is given because a plain C string would end at the first zero byte. 0x10 is still
  // replaced, 0x11 is kept.
  EXPECT_EQ(FormatEntryLine(entry, kFieldName | kFieldExtension), std::string("A\0\0\x11.TXT", 8));
  FreeFileList(entry);
  FileEntry* node = NewDirectoryNode(std::string(250, 'D'));
  FileEntry* longName = NewFileEntry(std::string(200, 'N'));
  longName->Directory = node;
  const std::string line = FormatEntryLine(longName, kPackFields);
  // Directory and name alone pass 255 bytes (250 + 200), so the cut falls inside the name.
  EXPECT_EQ(line.size(), 255u);
  FreeFileList(longName);
}

TEST_F(ListingFormatTest, FileTimeTakenAsItIs) {
  EXPECT_EQ(FormatFileTime(0), "01/01/1601 00:00");
  Clock.timeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
  // With the zone applied this would read 15:07.
  EXPECT_EQ(FormatFileTime(FileTimeOf(2017, 3, 5, 14, 7)), "05/03/2017 14:07");
  // A time before 1601 gives an empty text here, whereas FormatStamp gives zeros.
  EXPECT_EQ(FormatFileTime(-1), "");
}

// Asked in a row, as a pack file's entries ask: each answer is its own
// minute's, whatever came before; the regional values read afresh count.
TEST_F(ListingFormatTest, StampsInARow) {
  const int64_t minute = 60 * kFileTimePerSecond;
  const int64_t t = FileTimeOf(2017, 3, 5, 14, 7);
  const struct {
    int64_t fileTime;
    const char* text;
  } row[] = {
      {t, "05/03/2017 14:07"},          {t + minute - 1, "05/03/2017 14:07"},
      {t + minute, "05/03/2017 14:08"}, {t - 1, "05/03/2017 14:06"},
      {-1, "00/00/0000 00:00"},         {-minute * 5, "00/00/0000 00:00"},
      {0, "01/01/1601 00:00"},          {t + 24 * 60 * minute, "06/03/2017 14:07"},
      {t, "05/03/2017 14:07"},
  };
  // The row crosses minute edges by one tick both ways: t + minute - 1 is still 14:07, t - 1 is
  // already 14:06.
  for (const auto& step : row) EXPECT_EQ(FormatStamp(step.fileTime), step.text) << step.fileTime;
  UseFormats("de_DE.UTF-8", "%d.%m.%Y", "%H.%M");
  // The row ended on t too, so a text kept from the old formats would show here.
  EXPECT_EQ(FormatStamp(t), "05.03.2017 14.07");
}

}  // namespace
}  // namespace qv
