// Drive kinds of host file systems, from a mount table and /sys laid out
// by the test.
#include "platform/volumes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/drives.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Lays out a small /sys and a mount table and points driveState at both, so the results do not
// depend on the machine that runs the tests. The folders below mnt are plain ones; the table alone
// says what is mounted there.
class VolumesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string d = dir_.path();
    for (const char* sub : {"mnt/nfs", "mnt/cd", "mnt/usb", "mnt/with space", "mnt/disk", "sys/block/sdb/sdb1",
                            "sys/block/sda/sda1", "sys/dev/block", "sys/block/sr0"}) {
      qvtest::MakeDirs(dir_ / sub);
    }
    qvtest::WriteFile(dir_ / "sys/block/sdb/removable", "1\n");
    qvtest::WriteFile(dir_ / "sys/block/sda/removable", "0\n");
    qvtest::WriteFile(dir_ / "sys/block/sr0/removable", "1\n");
    // As in the real /sys, dev/block leads from a major:minor number to the device folder. For
    // sdb1 and sda1 the removable flag lies one level up, in the folder of the whole disk, while
    // sr0 holds its own.
    ASSERT_EQ(::symlink("../../block/sdb/sdb1", (dir_ / "sys/dev/block/8:17").c_str()), 0);
    ASSERT_EQ(::symlink("../../block/sda/sda1", (dir_ / "sys/dev/block/8:1").c_str()), 0);
    ASSERT_EQ(::symlink("../../block/sr0", (dir_ / "sys/dev/block/11:0").c_str()), 0);
    // The number of fields before the lone dash varies: two optional ones for mnt/usb, one for the
    // root, none for the others, so the type has to be located by the dash. A blank in a path is
    // written as \040. The table lists mnt/disk twice, and the later mount hides the earlier one.
    qvtest::WriteFile(dir_ / "mountinfo",
                      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                      "30 22 0:40 / " +
                          d +
                          "/mnt/nfs rw - nfs4 server:/x rw\n"
                          "31 22 11:0 / " +
                          d +
                          "/mnt/cd ro - iso9660 /dev/sr0 ro\n"
                          "32 22 8:17 / " +
                          d +
                          "/mnt/usb rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
                          "33 22 0:41 / " +
                          d +
                          "/mnt/with\\040space rw - cifs //s/x rw\n"
                          "34 22 8:17 / " +
                          d +
                          "/mnt/disk rw - vfat /dev/sdb1 rw\n"
                          "35 22 8:1 / " +
                          d +
                          "/mnt/disk rw - ext4 /dev/sda1 rw\n"
                          "garbage\n");
    ASSERT_TRUE(DrivesConfigure(""));
    driveState.mountInfoPath = dir_ / "mountinfo";
    driveState.sysRoot = dir_ / "sys";
  }
  void TearDown() override { qvtest::ResetPlatformLayer(); }

  qvtest::TempDir dir_;
};

TEST_F(VolumesTest, KindsOfHostFileSystems) {
  std::string d = dir_.path();
  struct Case {
    std::string path;
    uint8_t kind;
  };
  // The path mnt/usb/not/yet does not exist, so the nearest mount above it decides. By contrast
  // mnt/nfsx merely begins with the same letters as mnt/nfs and falls to the root mount.
  const Case cases[] = {
      {d + "/mnt/nfs/file", 4}, {d + "/mnt/cd", 5},    {d + "/mnt/usb/not/yet", 1}, {d + "/mnt/with space", 4},
      {d + "/mnt/disk", 2},     {d + "/elsewhere", 2}, {d + "/mnt/nfsx", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatformHostDriveKind(c.path), c.kind) << c.path;
    EXPECT_EQ(PlatformDriveKind(kNoDrive, PlatformProgramPath(c.path)), c.kind) << c.path;
  }
}

// A chroot's view of the table: its root is no mount point, only the mounts
// made inside it are listed.
TEST_F(VolumesTest, PathBelowNoListedMountIsFixed) {
  std::string d = dir_.path();
  qvtest::WriteFile(dir_ / "mountinfo", "30 22 0:40 / " + d + "/mnt/nfs rw - nfs4 server:/x rw\n");
  EXPECT_EQ(PlatformHostDriveKind(d + "/elsewhere"), kDriveFixed);
  EXPECT_EQ(PlatformDriveKind(kNoDrive, PlatformProgramPath(d)), kDriveFixed);
  EXPECT_EQ(PlatformHostDriveKind(d + "/mnt/nfs/file"), kDriveNetwork);
}

TEST_F(VolumesTest, NoMountTableNoKind) {
  driveState.mountInfoPath = dir_ / "none";
  // A missing table gives 0, unlike a readable one without a fitting mount, which gives
  // kDriveFixed.
  EXPECT_EQ(PlatformHostDriveKind(dir_.path()), 0);
}

TEST_F(VolumesTest, MappedLettersKeepTheirKind) {
  // Both letters lead to mnt/disk, which has kind 2 when asked for by path. The mapping wins over
  // the table, and the letter may be given in lower case.
  ASSERT_TRUE(DrivesConfigure("A=" + dir_.path() + "/mnt/disk;N=" + dir_.path() + "/mnt/disk,network"));
  EXPECT_EQ(PlatformDriveKind('A', ""), 1);
  EXPECT_EQ(PlatformDriveKind('n', ""), 4);
}

}  // namespace
}  // namespace qv
