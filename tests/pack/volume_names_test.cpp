// Counting volume names up.
#include <gtest/gtest.h>

#include "pack/volume_names.h"

namespace qv {
namespace {

TEST(IncrementName, CountsFromTheLastCharacter) {
  struct Case {
    const char* name;
    const char* next;
    bool ok;
  } cases[] = {
      {"BACKUP.001", "BACKUP.002", true},
      {"PACK.QVZ", "PACK.QWA", true},
      {"X.Z99", "Y.A00", true},
      {"pack.qvz", "PACK.QWA", true},  // upper-cased first
      {"A.B09", "A.B10", true},
      {"C:\\DIR9\\Z.ZZ", "C:\\DIS0\\A.AA", true},  // the carry reaches the directory
      {"Z.Z9", "A.A0", false},
      {"..\\", "..\\", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(IncrementName(name), c.ok) << c.name;
    EXPECT_EQ(name, c.next) << c.name;
  }
}

// Whether a name is one of the volumes counted up from a first one: the
// pack's own files, which PACK never packs.
TEST(IsCountedFrom, TheFirstNameAndEveryNameCountedUpFromIt) {
  struct Case {
    const char* first;
    const char* name;
    bool volume;
  };
  const Case cases[] = {
      {"\\D\\OUT.QVZ", "\\D\\OUT.QVZ", true},        {"\\D\\OUT.QVZ", "\\d\\out.qwa", true},
      {"\\D\\OUT.QVZ", "\\D\\OUT.ZZZ", true},        {"\\D\\OUT.QVZ", "\\D\\OUT.QVY", false},  // before the first
      {"\\D\\OUT.QVZ", "\\D\\OUT.QV1", false},  // a digit where letters count
      {"\\D\\OUT.QVZ", "\\E\\OUT.QWA", true},   // a carry may reach the folder
      {"\\D\\OUT.QVZ", "\\D\\OUT.QVZ.QVTMP", false}, {"\\D\\OUT.QVZ", "\\D\\OUT_QWA", false},
      {"\\D\\BACKUP.001", "\\D\\BACKUP.017", true},  {"\\D\\BACKUP.001", "\\D\\BACKUP.0A1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCountedFrom(c.first, c.name), c.volume) << c.first << " " << c.name;
}

TEST(DriveIndex, FromTheFullPath) {
  EXPECT_EQ(DriveIndex("A:\\PACK.QVZ"), 0);
  EXPECT_EQ(DriveIndex("b:pack.qvz"), 1);
  EXPECT_EQ(DriveIndex("D:\\X\\..\\PACK.QVZ"), 3);
  EXPECT_EQ(DriveIndex("\\data\\pack.qvz"), 27);  // letterless: "\\"
  EXPECT_EQ(DriveIndex("pack.qvz"), 27);          // the current directory's
  EXPECT_TRUE(IsDisketteDrive(0));
  EXPECT_TRUE(IsDisketteDrive(1));
  EXPECT_FALSE(IsDisketteDrive(27));
}

}  // namespace
}  // namespace qv
