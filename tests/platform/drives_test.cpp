// The drive map: parsing, letters for host paths, current directories,
// program directory, path resolution and capped free space.
#include "platform/drives.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "platform/host_calls.h"
#include "platform/program_path.h"
#include "platform/volumes.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// The drive map and the working directory belong to the whole process, not to one test. The
// fixture therefore resets the platform layer on both sides of each test and puts the working
// directory back, so that no test depends on which one ran before it.
class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    saved_ = ::getcwd(buffer, sizeof buffer);
    qvtest::ResetPlatformLayer();
  }
  void TearDown() override {
    // Runs before dir_ is destroyed, because members outlive TearDown. The process has thus left
    // the temporary folder by the time that goes away.
    ASSERT_EQ(::chdir(saved_.c_str()), 0);
    qvtest::ResetPlatformLayer();
  }
  std::string Host(const std::string& relative) { return dir_ / relative; }

  qvtest::TempDir dir_;
  std::string saved_;
};

TEST_F(DrivesTest, Parsing) {
  std::string d = dir_.path();
  // Entries are split at semicolons and their options at commas. The string also carries a
  // lower-case letter and blanks around the B entry, and both must be accepted.
  EXPECT_TRUE(DrivesConfigure("A=" + d + "/floppy,removable,size=1457664;d=" + d + "/data; B=" + d + "/b ;E=" + d +
                              ",network;F=" + d + ",cdrom,size=1000,cluster=2048;G=" + d + ",fixed"));
  struct Case {
    char letter;
    uint8_t kind;
    int64_t cap;
    uint32_t cluster;
  };
  // Without a kind option B gets 1, the same as A's explicit "removable", while D gets 2, the same
  // as G's "fixed". An entry without a size has cap -1 and cluster 0. A size without a cluster
  // brings a cluster of 512, as for A, and F shows that a given one replaces it.
  const Case cases[] = {{'A', 1, 1457664, 512}, {'D', 2, -1, 0},      {'B', 1, -1, 0},
                        {'E', 4, -1, 0},        {'F', 5, 1000, 2048}, {'G', 2, -1, 0}};
  for (const Case& c : cases) {
    const DriveMapping* mapping = DriveFind(c.letter);
    ASSERT_NE(mapping, nullptr) << c.letter;
    EXPECT_EQ(mapping->kind, c.kind) << c.letter;
    EXPECT_EQ(mapping->sizeCap, c.cap) << c.letter;
    EXPECT_EQ(mapping->cluster, c.cluster) << c.letter;
    EXPECT_EQ(PlatformDriveKind(c.letter, ""), c.kind) << c.letter;
  }
  EXPECT_EQ(DriveFind('a')->hostDir, d + "/floppy");
  EXPECT_EQ(DriveFind('C'), nullptr);
  EXPECT_EQ(PlatformDriveKind('C', ""), 0);

  // Malformed entries are left out; the others stay.
  EXPECT_FALSE(DrivesConfigure("1=/x;E=;F=/x,bogus;G=/x,size=abc;H=/x,cluster=0;noequals;AB=/x;K=" + d));
  // A false result still replaces the map. The seven malformed entries are dropped, the drives of
  // the first call are gone as well, and K alone is left.
  EXPECT_EQ(driveState.drives.size(), 1u);
  EXPECT_NE(DriveFind('K'), nullptr);
  // The later entry of a letter wins.
  EXPECT_TRUE(DrivesConfigure("K=/a;K=" + d + ",network"));
  EXPECT_EQ(DriveFind('K')->kind, 4);
  EXPECT_EQ(DriveFind('K')->hostDir, d);
}

TEST_F(DrivesTest, ReadFromTheEnvironment) {
  // No DrivesConfigure call follows, so the lookup after this reset has to take its map from
  // QVZIP_DRIVES.
  DrivesReset();
  ASSERT_EQ(::setenv("QVZIP_DRIVES", ("X=" + dir_.path() + ",cdrom").c_str(), 1), 0);
  EXPECT_EQ(PlatformDriveKind('X', ""), 5);
  ::unsetenv("QVZIP_DRIVES");
  // Drops the map that came from the variable, so the next lookup starts afresh and finds the
  // variable gone.
  DrivesReset();
  EXPECT_EQ(DriveFind('X'), nullptr);
}

TEST_F(DrivesTest, HostPathsTakeTheLongestMapping) {
  std::string d = dir_.path();
  // D lies inside C and R covers the whole host, so a path below DATA fits all three. The order of
  // the entries must not decide, only the length of the mapped folder.
  ASSERT_TRUE(DrivesConfigure("C=" + d + ";D=" + d + "/DATA;R=/"));
  EXPECT_EQ(PlatformProgramPath(d + "/DATA/x.txt"), "D:\\x.txt");
  EXPECT_EQ(PlatformProgramPath(d + "/DATA"), "D:\\");
  // DATAX begins with the text of D's folder but is a different name. A mapping counts only up to
  // a whole component, so the path falls back to C.
  EXPECT_EQ(PlatformProgramPath(d + "/DATAX"), "C:\\DATAX");
  EXPECT_EQ(PlatformProgramPath(d), "C:\\");
  EXPECT_EQ(PlatformProgramPath("/etc/passwd"), "R:\\etc\\passwd");
  ASSERT_TRUE(DrivesConfigure("C=" + d));
  // With no mapping that covers it, the path keeps all its components from the host's root and
  // gets backslashes but no letter.
  EXPECT_EQ(PlatformProgramPath("/etc/passwd"), "\\etc\\passwd");
  EXPECT_EQ(PlatformProgramPath("/"), "\\");
}

TEST_F(DrivesTest, ProgramDirectory) {
  std::string d = dir_.path();
  ASSERT_TRUE(DrivesConfigure("A=" + d));
  // The program's own name is cut off and the closing backslash stays, so a file name can be
  // appended directly. In the root of a drive or of the host that leaves just the root.
  EXPECT_EQ(PlatformProgramDirOf(d + "/bin/qvzip"), "A:\\bin\\");
  EXPECT_EQ(PlatformProgramDirOf(d + "/qvzip"), "A:\\");
  EXPECT_EQ(PlatformProgramDirOf("/usr/bin/qvzip"), "\\usr\\bin\\");
  EXPECT_EQ(PlatformProgramDirOf("/qvzip"), "\\");
  // This very program, run from a folder mapped as A:.
  char exe[PATH_MAX];
  // readlink does not end its result with a zero byte, so the string below is built from the
  // returned length.
  ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  std::string folder(exe, static_cast<size_t>(length));
  // Erases from the last slash onwards, which leaves the folder without a closing slash, the form
  // used for the other mappings here.
  folder.erase(folder.find_last_of('/'));
  ASSERT_TRUE(DrivesConfigure("A=" + folder));
  EXPECT_EQ(PlatformProgramDir(), "A:\\");
  ASSERT_TRUE(DrivesConfigure(""));
  std::string letterless = folder + "/";
  for (char& c : letterless) c = c == '/' ? '\\' : c;
  // The same program now has another answer, so its directory must not be kept across a change of
  // the drive map.
  EXPECT_EQ(PlatformProgramDir(), letterless);
}

TEST_F(DrivesTest, Resolution) {
  std::string d = dir_.path();
  qvtest::MakeDirs(Host("WORK/SUB"));
  qvtest::MakeDirs(Host("DATA"));
  ASSERT_TRUE(DrivesConfigure("C=" + d + ";D=" + d + "/DATA"));
  // Makes WORK the current directory of C and C the current drive. The relative cases below start
  // from there.
  ASSERT_EQ(PlatformChangeDir("C:\\WORK"), 0);
  struct Case {
    const char* path;
    std::string host;
  };
  // Surplus ".." components stop at the mapped folder: from WORK, three of them and x give x
  // directly below C's root. "C:x" starts from C's current directory, and "D:x" from D's root
  // because D has not been changed. Trailing dots and blanks go, so "name. . " becomes "name".
  // Existing folders are found in any case, as with "work/sub".
  const Case cases[] = {
      {"C:\\..\\..\\..\\etc", d + "/etc"},
      {"C:\\WORK\\.\\SUB\\..\\x", d + "/WORK/x"},
      {"x.txt", d + "/WORK/x.txt"},
      {"..\\..\\..\\x", d + "/x"},
      {"\\x", d + "/x"},
      {"/x", d + "/x"},
      {"C:x", d + "/WORK/x"},
      {"D:x", d + "/DATA/x"},
      {"C:/work/sub/", d + "/WORK/SUB"},
      {"C:\\WORK\\README.", d + "/WORK/README"},
      {"C:\\WORK\\name. . ", d + "/WORK/name"},
      {"C:\\WORK\\..", d},
      {"C:", d + "/WORK"},
  };
  for (const Case& c : cases) {
    HostPath host;
    ASSERT_EQ(PlatformResolvePath(c.path, host), 0) << c.path;
    EXPECT_EQ(host.path, c.host) << c.path;
  }
  HostPath host;
  // Server paths are refused with 53 in either slash style. A letter without a mapping and an
  // empty path both give 3.
  EXPECT_EQ(PlatformResolvePath("\\\\server\\share", host), 53);
  EXPECT_EQ(PlatformResolvePath("//server/share", host), 53);
  EXPECT_EQ(PlatformResolvePath("Q:\\x", host), 3);
  EXPECT_EQ(PlatformResolvePath("", host), 3);
}

// Plain names take a short way; a "." component forces the long one. Both
// must agree on every field, on a mapped drive and off it, for existing,
// missing and other-case names.
TEST_F(DrivesTest, PlainPathsResolveAsTheLongWayDoes) {
  std::string d = dir_.path();
  qvtest::MakeDirs(Host("c/SUB/DEEP"));
  qvtest::WriteFile(Host("c/SUB/File.txt"), "x");
  qvtest::WriteFile(Host("c/top.txt"), "x");
  // Joins the fields into one string, so that a single comparison covers them and a failure prints
  // both results in full.
  auto fields = [](const HostPath& h) {
    return h.path + "|" + h.parent + "|" + h.name + "|" + h.givenName + "|" + std::string(1, h.drive) + "|" +
           std::to_string(h.parentMissing) + std::to_string(h.modeKnown) + std::to_string(h.mode) +
           std::to_string(h.missing);
  };
  for (const std::string& drives : {std::string(""), "C=" + d + "/c"}) {
    ASSERT_TRUE(DrivesConfigure(drives));
    // From c, File.txt is missing and top.txt exists; from c/SUB it is the other way round. The
    // same list thus covers found and missing names.
    for (const std::string& cwd : {std::string("c"), std::string("c/SUB")}) {
      ASSERT_EQ(::chdir(Host(cwd).c_str()), 0);
      // Without a mapping, a path from the root has to spell out the whole host folder. With C
      // mapped to c the prefix stays empty, since "\top.txt" already starts at C's root.
      const std::string root = drives.empty() ? PlatformProgramPath(Host("c")) : "";
      for (const std::string& path :
           {std::string("File.txt"), std::string("FILE.TXT"), std::string("new.txt"), std::string("DEEP"),
            std::string("DEEP\\x"), std::string("SUB\\File.txt"), std::string("sub\\file.TXT"), std::string("top.txt"),
            std::string("NO\\such.txt"), root + "\\top.txt", root + "\\SUB\\File.txt", root + "\\Sub\\new.txt"}) {
        if (path.empty()) continue;
        HostPath plain, dotted;
        const bool fromRoot = path[0] == '\\';
        // Adds a component that changes nothing: "File.txt" becomes ".\File.txt" and "\top.txt"
        // becomes "\.\top.txt".
        const std::string withDot = fromRoot ? "\\." + path : ".\\" + path;
        const int32_t a = PlatformResolvePath(path, plain);
        const int32_t b = PlatformResolvePath(withDot, dotted);
        EXPECT_EQ(a, b) << drives << " " << cwd << " " << path;
        EXPECT_EQ(fields(plain), fields(dotted)) << drives << " " << cwd << " " << path;
      }
    }
  }
}

// A pinned run reads the host's current directory once; its own changes
// still count, and once the pin is gone the host is asked again.
TEST_F(DrivesTest, PinnedCurrentDirectory) {
  std::string d = dir_.path();
  qvtest::MakeDirs(Host("c/ONE"));
  qvtest::MakeDirs(Host("c/TWO"));
  ASSERT_TRUE(DrivesConfigure("C=" + d + "/c"));
  ASSERT_EQ(::chdir(Host("c/ONE").c_str()), 0);
  std::string dir;
  {
    CurrentDirPin pin;
    ASSERT_EQ(PlatformCurrentDir(' ', dir), 0);
    EXPECT_EQ(dir, "C:\\ONE\\");
    // This change goes through the layer, so the pinned value must follow it. Otherwise the next
    // two checks would still see ONE.
    ASSERT_EQ(PlatformChangeDir("C:\\TWO"), 0);
    ASSERT_EQ(PlatformCurrentDir(' ', dir), 0);
    EXPECT_EQ(dir, "C:\\TWO\\");
    HostPath resolved;
    ASSERT_EQ(PlatformResolvePath("NEW.TXT", resolved), 0);
    EXPECT_EQ(resolved.path, Host("c/TWO/NEW.TXT"));
  }
  // The pin ended with the block above. This chdir bypasses the layer, so only a fresh look at the
  // host can find ONE again.
  ASSERT_EQ(::chdir(Host("c/ONE").c_str()), 0);
  ASSERT_EQ(PlatformCurrentDir(' ', dir), 0);
  EXPECT_EQ(dir, "C:\\ONE\\");
}

TEST_F(DrivesTest, CurrentDirectoryPerDrive) {
  std::string d = dir_.path();
  qvtest::MakeDirs(Host("c/WORK"));
  qvtest::MakeDirs(Host("a/DISK1"));
  // Moves there before the map exists. C then takes WORK as its current directory because the
  // host's own lies inside its mapping.
  ASSERT_EQ(::chdir(Host("c/WORK").c_str()), 0);
  ASSERT_TRUE(DrivesConfigure("C=" + d + "/c;A=" + d + "/a"));
  std::string dir;
  ASSERT_EQ(PlatformCurrentDir(' ', dir), 0);
  EXPECT_EQ(dir, "C:\\WORK\\");
  ASSERT_EQ(PlatformCurrentDir('A', dir), 0);
  EXPECT_EQ(dir, "A:\\");  // initially its root
  ASSERT_EQ(PlatformChangeDir("A:\\DISK1"), 0);
  // A bare letter returns to the directory that drive had, here WORK, and not to its root. A keeps
  // DISK1 meanwhile.
  ASSERT_EQ(PlatformChangeDir("C:"), 0);
  ASSERT_EQ(PlatformCurrentDir(' ', dir), 0);
  EXPECT_EQ(dir, "C:\\WORK\\");
  ASSERT_EQ(PlatformCurrentDir('a', dir), 0);
  EXPECT_EQ(dir, "A:\\DISK1\\");
  // Outside every mapping the current directory has no letter.
  // (With a letter current, "\\" is that drive's root, as on Windows.)
  ASSERT_EQ(::chdir(Host("").c_str()), 0);
  ASSERT_EQ(PlatformCurrentDir(' ', dir), 0);
  // The temporary folder is the parent of both mapped folders, so neither mapping covers it.
  EXPECT_EQ(dir, PlatformProgramPath(d) + "\\");
  EXPECT_EQ(dir[0], '\\');
  ASSERT_EQ(PlatformChangeDir("\\"), 0);
  ASSERT_EQ(PlatformCurrentDir(' ', dir), 0);
  EXPECT_EQ(dir, "\\");
  // Leaving the mapping by a direct chdir does not lose the directory remembered for C.
  ASSERT_EQ(PlatformCurrentDir('C', dir), 0);
  EXPECT_EQ(dir, "C:\\WORK\\");
  // A missing folder on a mapped drive gives 2, an unmapped letter gives 3.
  EXPECT_EQ(PlatformChangeDir("A:\\nothing"), 2);
  EXPECT_EQ(PlatformChangeDir("Z:\\"), 3);
  EXPECT_EQ(PlatformCurrentDir('Z', dir), 3);
  // The output is emptied on failure and does not keep the directory of the call before.
  EXPECT_EQ(dir, "");
}

TEST_F(DrivesTest, CappedDriveSpace) {
  std::string d = dir_.path();
  qvtest::MakeDirs(Host("floppy/SUB"));
  qvtest::WriteFile(Host("floppy/one"), "x");                        // 1 cluster
  qvtest::WriteFile(Host("floppy/SUB/two"), std::string(513, 'y'));  // 2 clusters
  qvtest::WriteFile(Host("floppy/empty"), "");                       // none
  // Both letters show the same folder, so the differences below come from the cluster size alone.
  ASSERT_TRUE(DrivesConfigure("A=" + d + "/floppy,size=1457664;B=" + d + "/floppy,size=1457664,cluster=1024"));
  PlatformVolumeSpace space;
  ASSERT_EQ(PlatformFreeSpace('A', "", space), 0);
  EXPECT_EQ(space.sectorsPerCluster, 1u);
  EXPECT_EQ(space.bytesPerSector, 512u);
  // 1457664 / 512 = 2847 clusters, of which the files take 1 + 2 + 0 = 3.
  EXPECT_EQ(space.totalClusters, 2847u);
  EXPECT_EQ(space.freeClusters, 2847u - 3u);
  ASSERT_EQ(PlatformFreeSpace('b', "", space), 0);
  EXPECT_EQ(space.sectorsPerCluster, 2u);
  EXPECT_EQ(space.bytesPerSector, 512u);
  // 1457664 / 1024 is 1423.5, and the half cluster is not counted. Each non-empty file now takes
  // one cluster, 2048 bytes in all, which leaves 1421.
  EXPECT_EQ(space.totalClusters, 1423u);
  EXPECT_EQ(space.freeClusters, (1457664u - 2048u) / 1024u);
  // A full disk: never more room than the host has.
  hostCallState.table.statvfs = [](const char* path, struct statvfs* out) {
    int result = ::statvfs(path, out);
    // The real call has filled the structure; only the available blocks and their size are
    // replaced.
    out->f_bavail = 2;
    out->f_frsize = 4096;
    return result;
  };
  ASSERT_EQ(PlatformFreeSpace('A', "", space), 0);
  // The host offers 2 * 4096 = 8192 bytes, or 16 clusters of 512. That is less than the 2844 left
  // under the cap, so the host's figure wins.
  EXPECT_EQ(space.freeClusters, 16u);
  HostCallsReset();
  // A cap smaller than what is on it.
  ASSERT_TRUE(DrivesConfigure("A=" + d + "/floppy,size=1024"));
  ASSERT_EQ(PlatformFreeSpace('A', "", space), 0);
  // The cap holds 1024 / 512 = 2 clusters while the files need 3. The free count stops at 0 and
  // does not go below it.
  EXPECT_EQ(space.totalClusters, 2u);
  EXPECT_EQ(space.freeClusters, 0u);
  EXPECT_EQ(PlatformFreeSpace('Q', "", space), 3);
  // A diskette that is not there.
  ASSERT_TRUE(DrivesConfigure("A=" + d + "/gone,size=1457664"));
  EXPECT_NE(PlatformFreeSpace('A', "", space), 0);
}

TEST_F(DrivesTest, LetterlessSpaceIsTheHostFileSystems) {
  ASSERT_TRUE(DrivesConfigure(""));
  struct statvfs vfs;
  ASSERT_EQ(::statvfs(dir_.path().c_str(), &vfs), 0);
  PlatformVolumeSpace space;
  // The last component does not exist, yet the space of the file system that would hold it is
  // reported.
  ASSERT_EQ(PlatformFreeSpace(kNoDrive, PlatformProgramPath(dir_.path()) + "\\not-yet-made.qvz", space), 0);
  // Only the product is compared, so the split into sectors is left open. Widening the first
  // factor keeps the multiplication in 64 bits.
  EXPECT_EQ(uint64_t{space.sectorsPerCluster} * space.bytesPerSector, vfs.f_frsize);
  EXPECT_GT(space.totalClusters, 0u);
  // Makes the next statvfs call fail, and EIO comes back as 1117.
  HostFailCall(HostCall::Statvfs, 1, EIO);
  EXPECT_EQ(PlatformFreeSpace(kNoDrive, "", space), 1117);
}

}  // namespace
}  // namespace qv
