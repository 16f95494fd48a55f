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
