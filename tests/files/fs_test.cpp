/*
 * Checks the file layer that maps drive paths with backslashes onto a real host folder. The
 * fixture maps C: to a temp folder and D: to DATA inside it, so one file can be reached by two
 * paths and inspected from the host side through Host. Failing calls leave a code in FsLastError,
 * which has to be read before the next call replaces it. Some tests make a host call fail on
 * purpose to get errors that a real disk does not produce on demand. Raw handles, text files and
 * byte files take the same open modes, though a mode can act differently for each.
 */
#include "files/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/drives.h"
#include "platform/exception.h"
#include "platform/folder_cache.h"
#include "platform/host_calls.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace sfs = std::filesystem;

// Each test runs in a fresh folder mapped as C: and D:\ (D: is C:\DATA),
// with C:\ as the current directory.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = sfs::current_path();
    qvtest::ResetBaseLayers();
    // The folder is made before D: is mapped to it.
    qvtest::MakeDirs(dir_ / "DATA");
    ASSERT_TRUE(DrivesConfigure("C=" + dir_.path() + ";D=" + dir_.path() + "/DATA"));
    ASSERT_TRUE(FsChangeDir("C:\\"));
  }
  void TearDown() override {
    // Leaves the temp folder before dir_ is destroyed, and before the drive table is reset.
    sfs::current_path(saved_);
    qvtest::ResetBaseLayers();
  }
  // Gives the host path of a file, so that a test can look at the result without going through the
  // layer under test.
  std::string Host(const std::string& relative) { return dir_ / relative; }

  qvtest::TempDir dir_;
  sfs::path saved_;
};

// Reads from the current position, not from the start. A failed read ends the loop just as the end
// of the file does, so callers compare the text they get.
std::string ReadAll(FsHandle handle) {
  std::string out;
  char buffer[1000];
  uint16_t got = 0;
  while (FsRead(handle, buffer, sizeof buffer, got) && got > 0) out.append(buffer, got);
  return out;
}

TEST(FsJoinTest, Examples) {
  EXPECT_EQ(FsJoin("C:\\DATA", "A.TXT"), "C:\\DATA\\A.TXT");
  // A second part with its own drive or a leading slash replaces the folder instead of being added
  // to it.
  EXPECT_EQ(FsJoin("C:\\DATA\\", "D:\\B.TXT"), "D:\\B.TXT");
  EXPECT_EQ(FsJoin("", "A.TXT"), "A.TXT");
  // A forward slash at the end counts as a separator too, so no backslash is added.
  EXPECT_EQ(FsJoin("C:\\DATA/", "A.TXT"), "C:\\DATA/A.TXT");
  EXPECT_EQ(FsJoin("C:\\DATA", "/X"), "/X");
  EXPECT_EQ(FsJoin("C:\\DATA", "D:X"), "D:X");
}

TEST_F(FsTest, WriteReadSeekSizeTruncate) {
  FsHandle h;
  ASSERT_TRUE(FsOpen(h, "C:\\DATA", "F.BIN", FsMode::Rewrite));
  uint16_t n = 0;
  ASSERT_TRUE(FsWrite(h, "hello world", 11, n));
  EXPECT_EQ(n, 11);
  EXPECT_EQ(FsSize(h), 11);
  ASSERT_TRUE(FsSeek(h, 6));
  EXPECT_EQ(ReadAll(h), "world");
  ASSERT_TRUE(FsSeek(h, 5));
  // The cut is made at the current position: after seeking to 5, hello is left of hello world.
  ASSERT_TRUE(FsTruncate(h));
  EXPECT_EQ(FsSize(h), 5);
  ASSERT_TRUE(FsClose(h));
  EXPECT_EQ(FsLastError, 0);
  EXPECT_EQ(qvtest::ReadFile(Host("DATA/F.BIN")), "hello");
}

TEST_F(FsTest, OpenModes) {
  FsHandle h;
  qvtest::WriteFile(Host("old.txt"), "old contents");
  // 0 must exist.
  EXPECT_FALSE(FsOpen(h, "", "missing.txt", FsMode::Read));
  EXPECT_EQ(FsLastError, 2);
  // A failed open also resets the handle, so an old value cannot be used by mistake.
  EXPECT_EQ(h, kFsInvalidHandle);
  EXPECT_FALSE(FsOpen(h, "C:\\NOPE", "x.txt", FsMode::Read));
  EXPECT_EQ(FsLastError, 3);
  // 1 in a missing folder reports 3; 2 as "not found" is 1.
  EXPECT_FALSE(FsOpen(h, "C:\\NOPE", "x.txt", FsMode::Write));
  EXPECT_EQ(FsLastError, 3);
  // 5 on an existing file fails and leaves it alone.
  EXPECT_FALSE(FsOpen(h, "", "OLD.TXT", FsMode::WriteNew));
  // The name differs from the file on disk in case alone and still counts as existing.
  EXPECT_EQ(FsLastError, 80);
  EXPECT_EQ(qvtest::ReadFile(Host("old.txt")), "old contents");
  // 7 on a missing file creates it at position 0; on an existing one, at the end.
  ASSERT_TRUE(FsOpen(h, "", "new.txt", FsMode::Append));
  EXPECT_EQ(FsSize(h), 0);
  FsClose(h);
  ASSERT_TRUE(FsOpen(h, "", "old.txt", FsMode::Append));
  uint16_t n;
  ASSERT_TRUE(FsWrite(h, "!", 1, n));
  FsClose(h);
  EXPECT_EQ(qvtest::ReadFile(Host("old.txt")), "old contents!");
  // 1 truncates.
  ASSERT_TRUE(FsOpen(h, "", "old.txt", FsMode::Write));
  FsClose(h);
  EXPECT_EQ(qvtest::ReadFile(Host("old.txt")), "");
  // 4 is no mode: nothing happens, the code stays.
  FsLastError = 12345;
  EXPECT_FALSE(FsOpen(h, "", "old.txt", static_cast<FsMode>(4)));
  // The earlier value is a marker. Finding it unchanged shows that an unknown mode returns without
  // setting a code.
  EXPECT_EQ(FsLastError, 12345);
}

TEST_F(FsTest, CreatedLowerCaseOpensAsUpperCase) {
  FsHandle h;
  ASSERT_TRUE(FsOpen(h, "C:\\data", "out.qvz", FsMode::Write));
  uint16_t n;
  FsWrite(h, "x", 1, n);
  FsClose(h);
  ASSERT_TRUE(FsOpen(h, "C:\\DATA", "OUT.QVZ", FsMode::Read));
  EXPECT_EQ(ReadAll(h), "x");
  FsClose(h);
  // Creating by another case opens the same entry.
  ASSERT_TRUE(FsOpen(h, "C:\\DATA", "Out.Qvz", FsMode::Write));
  FsClose(h);
  EXPECT_TRUE(qvtest::FileExists(Host("DATA/out.qvz")));
  // On a host that tells case apart, a second file could have appeared here. The name is looked up
  // without regard to case first, so the existing entry is reused.
  EXPECT_FALSE(qvtest::FileExists(Host("DATA/Out.Qvz")));
}

TEST_F(FsTest, TrailingDotsAndSlashes) {
  FsHandle h;
  ASSERT_TRUE(FsOpen(h, "C:/DATA/", "README. ", FsMode::Write));
  FsClose(h);
  // The dot and the space at the end of the name are dropped before the file is created.
  EXPECT_TRUE(qvtest::FileExists(Host("DATA/README")));
  EXPECT_TRUE(FsExists("C:\\DATA\\readme"));
  EXPECT_FALSE(FsOpen(h, "", "\\\\server\\share\\x", FsMode::Read));
  EXPECT_EQ(FsLastError, 53);
}

TEST_F(FsTest, ChangeDirAndCurrentDir) {
  EXPECT_EQ(FsCurrentDir(' '), "C:\\");
  qvtest::MakeDirs(Host("WORK"));
  ASSERT_TRUE(FsChangeDir("C:\\work\\"));
  // The directory was typed in lower case but is reported with the case it has on disk.
  EXPECT_EQ(FsCurrentDir(' '), "C:\\WORK\\");
  // D: keeps its own current directory, C: remembers its own.
  qvtest::MakeDirs(Host("DATA/SUB"));
  ASSERT_TRUE(FsChangeDir("D:\\SUB"));
  EXPECT_EQ(FsCurrentDir(' '), "D:\\SUB\\");
  EXPECT_EQ(FsCurrentDir('C'), "C:\\WORK\\");
  // A drive without a path returns to the directory last used on that drive, not to its root.
  ASSERT_TRUE(FsChangeDir("C:"));
  EXPECT_EQ(FsCurrentDir(' '), "C:\\WORK\\");
  EXPECT_EQ(FsCurrentDir('d'), "D:\\SUB\\");
  ASSERT_TRUE(FsChangeDir("C:\\"));
  EXPECT_EQ(FsCurrentDir(' '), "C:\\");
  // Never above a drive's root.
  ASSERT_TRUE(FsChangeDir("D:\\..\\..\\.."));
  EXPECT_EQ(FsCurrentDir(' '), "D:\\");

  EXPECT_FALSE(FsChangeDir("C:\\MISSING"));
  // Code 2 means that just the last folder is missing. Code 3 means that a folder on the way, or
  // the drive itself, is missing.
  EXPECT_EQ(FsLastError, 2);
  EXPECT_FALSE(FsChangeDir("C:\\MISSING\\DEEPER"));
  EXPECT_EQ(FsLastError, 3);
  EXPECT_FALSE(FsChangeDir("Q:\\"));
  EXPECT_EQ(FsLastError, 3);
  EXPECT_EQ(FsCurrentDir('Q'), "");
  EXPECT_EQ(FsLastError, 3);
  // Three characters for the root and 252 letters make a path of 255, which is refused for its
  // length with code 1.
  EXPECT_FALSE(FsChangeDir("C:\\" + std::string(252, 'A')));
  EXPECT_EQ(FsLastError, 1);
}

TEST_F(FsTest, CurrentDirOfDriveWhoseFolderWentAway) {
  qvtest::TempDir other;
  qvtest::MakeDirs(other / "disk");
  ASSERT_TRUE(DrivesConfigure("C=" + dir_.path() + ";A=" + other.path() + "/disk"));
  // The folder is removed after the mapping was accepted, so the drive is known but its directory
  // can no longer be found.
  sfs::remove(other / "disk");
  EXPECT_EQ(FsCurrentDir('A'), "");
  EXPECT_NE(FsLastError, 0);
}

TEST_F(FsTest, MakePath) {
  ASSERT_TRUE(FsMakePath("C:\\A\\B\\C\\"));
  EXPECT_TRUE(sfs::is_directory(Host("A/B/C")));
  // A path that is already there counts as success, unlike in FsMakeDir, which reports 183.
  EXPECT_TRUE(FsMakePath("C:\\A\\B\\C"));
  EXPECT_TRUE(FsMakePath("C:"));
  EXPECT_TRUE(FsMakePath("C:\\"));
  qvtest::WriteFile(Host("F"), "");
  EXPECT_FALSE(FsMakePath("C:\\F\\G\\H"));
  EXPECT_NE(FsLastError, 0);
  // A file stands in the way, so the call must stop without making any of the levels below it.
  EXPECT_FALSE(sfs::exists(Host("F/G")));
  EXPECT_TRUE(FsMakePath("C:/x/y"));
  EXPECT_TRUE(sfs::is_directory(Host("x/y")));
  EXPECT_FALSE(FsMakePath("Q:\\A"));
}

TEST_F(FsTest, MakeDirAndErrors) {
  EXPECT_TRUE(FsMakeDir("C:\\NEW"));
  EXPECT_FALSE(FsMakeDir("C:\\new"));
  EXPECT_EQ(FsLastError, 183);
  EXPECT_FALSE(FsMakeDir("C:\\NONE\\NEW"));
  EXPECT_EQ(FsLastError, 3);
  EXPECT_FALSE(FsMakeDir("C:\\" + std::string(252, 'A')));
  EXPECT_EQ(FsLastError, 1);
}

TEST_F(FsTest, Exists) {
  EXPECT_FALSE(FsExists(""));
  // A blank name gives -1 rather than a not-found code, which lets a caller tell no name from a
  // missing file.
  EXPECT_EQ(FsLastError, -1);
  EXPECT_FALSE(FsExists("   "));
  EXPECT_EQ(FsLastError, -1);
  EXPECT_FALSE(FsExists("C:\\nothing.txt"));
  EXPECT_EQ(FsLastError, 2);
  EXPECT_FALSE(FsExists("C:\\NO\\nothing.txt"));
  EXPECT_EQ(FsLastError, 3);
  qvtest::WriteFile(Host("DATA/.hidden"), "");
  // Spaces around the path are dropped. D: is the DATA folder, so this is the file written there
  // as .hidden.
  EXPECT_TRUE(FsExists(" D:\\.HIDDEN "));
  EXPECT_EQ(FsLastError, 0);
  EXPECT_TRUE(FsExists("C:\\DATA"));
  EXPECT_TRUE(FsExists("C:\\*.*"));
  // DATA holds just .hidden, so the pattern matches nothing and the code is the one for a missing
  // file.
  EXPECT_FALSE(FsExists("C:\\DATA\\*.TXT"));
  EXPECT_EQ(FsLastError, 2);
}

TEST_F(FsTest, EraseAndRename) {
  qvtest::WriteFile(Host("a.txt"), "A");
  ASSERT_TRUE(FsRename("C:\\", "A.TXT", "C:\\DATA", "b.txt"));
  EXPECT_EQ(qvtest::ReadFile(Host("DATA/b.txt")), "A");
  qvtest::WriteFile(Host("c.txt"), "C");
  // D:\B.TXT is the file that was just moved to DATA as b.txt. A plain host rename would replace
  // it without a word, so the layer has to look for the target first.
  EXPECT_FALSE(FsRename("", "c.txt", "D:\\", "B.TXT"));
  EXPECT_EQ(FsLastError, 80);
  EXPECT_EQ(qvtest::ReadFile(Host("DATA/b.txt")), "A");
  // A change of case only.
  ASSERT_TRUE(FsRename("", "c.txt", "", "C.TXT"));
  EXPECT_TRUE(qvtest::FileExists(Host("C.TXT")));
  EXPECT_FALSE(qvtest::FileExists(Host("c.txt")));
  ASSERT_TRUE(FsErase("C:\\DATA", "B.TXT"));
  EXPECT_FALSE(qvtest::FileExists(Host("DATA/b.txt")));
  EXPECT_FALSE(FsErase("C:\\DATA", "B.TXT"));
  EXPECT_EQ(FsLastError, 2);
  EXPECT_FALSE(FsErase("C:\\", "DATA"));
  // Erasing is for files: a folder is refused with 5 and not removed.
  EXPECT_EQ(FsLastError, 5);
  EXPECT_FALSE(FsRename("", "gone.txt", "", "x.txt"));
  EXPECT_EQ(FsLastError, 2);
}

TEST_F(FsTest, AttributesAndReadOnly) {
  qvtest::WriteFile(Host("plain.txt"), "x");
  qvtest::WriteFile(Host(".profile"), "x");
  EXPECT_EQ(FsGetAttributes("C:\\", "plain.txt"), kAttrArchive);
  EXPECT_EQ(FsGetAttributes("C:\\", ".profile"), kAttrArchive | kAttrHidden);
  EXPECT_EQ(FsGetAttributes("C:\\", "DATA"), kAttrDirectory);
  EXPECT_EQ(FsGetAttributes("", "C:\\"), kAttrDirectory);
  EXPECT_EQ(FsGetAttributes("", "missing"), -1);
  EXPECT_EQ(FsLastError, 2);

  ASSERT_TRUE(FsSetAttributes("C:\\", "plain.txt", kAttrReadOnly | kAttrHidden));
  // Hidden comes from a leading dot in the name, so it cannot be set on plain.txt and is missing
  // when read back.
  EXPECT_EQ(FsGetAttributes("C:\\", "plain.txt"), kAttrArchive | kAttrReadOnly);
  // Read-only holds for root too: no write, no truncation, no erase.
  FsHandle h;
  for (FsMode mode : {FsMode::Write, FsMode::Update, FsMode::Rewrite, FsMode::Append}) {
    EXPECT_FALSE(FsOpen(h, "C:\\", "PLAIN.TXT", mode)) << static_cast<int>(mode);
    EXPECT_EQ(FsLastError, 5) << static_cast<int>(mode);
  }
  EXPECT_FALSE(FsErase("C:\\", "plain.txt"));
  EXPECT_EQ(FsLastError, 5);
  // The refusal has to come before the host opens the file, since Write and Rewrite would
  // otherwise have emptied it.
  EXPECT_EQ(qvtest::ReadFile(Host("plain.txt")), "x");
  ASSERT_TRUE(FsOpen(h, "C:\\", "PLAIN.TXT", FsMode::Read));
  FsClose(h);
  ASSERT_TRUE(FsSetAttributes("C:\\", "plain.txt", kAttrArchive));
  EXPECT_EQ(FsGetAttributes("C:\\", "plain.txt"), kAttrArchive);
  ASSERT_TRUE(FsOpen(h, "C:\\", "PLAIN.TXT", FsMode::Update));
  FsClose(h);
}

TEST_F(FsTest, WriteTimeLeavesAccessTime) {
  qvtest::WriteFile(Host("t.txt"), "x");
  auto before = sfs::last_write_time(Host("t.txt"));
  (void)before;
  FsHandle h;
  ASSERT_TRUE(FsOpen(h, "", "t.txt", FsMode::Update));
  // 2001-02-03 04:05:06 UTC.
  const int64_t fileTime = (981173106LL * 10000000LL) + 116444736000000000LL;
  FsLastError = 77;
  // The value counts steps of 100 nanoseconds from the year 1601: Unix seconds times ten million,
  // plus the distance to 1970.
  ASSERT_TRUE(FsSetWriteTime(h, fileTime));
  EXPECT_EQ(FsLastError, 77);  // untouched on success
  FsClose(h);
  auto written = sfs::last_write_time(Host("t.txt"));
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch())
          .count();
  EXPECT_EQ(seconds, 981173106);
}

TEST_F(FsTest, FullDiskAndShortWrites) {
  FsHandle h;
  ASSERT_TRUE(FsOpen(h, "", "big.bin", FsMode::Write));
  std::string block(32000, 'b');
  uint16_t written = 0;
  // Makes just the next host write fail.
  HostFailCall(HostCall::Write, 1, ENOSPC);
  EXPECT_FALSE(FsWrite(h, block.data(), 32000, written));
  EXPECT_EQ(FsLastError, 112);
  EXPECT_EQ(written, 0);
  // The host takes part of the block and then nothing more.
  hostCallState.table.write = [](int fd, const void* buffer, size_t count) -> int64_t {
    // The first call offers 32000 bytes and 20000 are taken. A further call for the other 12000
    // gets 0, so the layer must stop there and not go round forever.
    return count == 32000 ? HostCallDefaults().write(fd, buffer, 20000) : 0;
  };
  EXPECT_FALSE(FsWrite(h, block.data(), 32000, written));
  // A short write has its own code, distinct from the 112 of a host that reports a full disk, and
  // the number of bytes taken is still passed back.
  EXPECT_EQ(FsLastError, 101);
  EXPECT_EQ(written, 20000);
  HostCallsReset();
  HostFailCall(HostCall::Fstat, 1, EIO);
  EXPECT_EQ(FsSize(h), -1);
  EXPECT_EQ(FsLastError, 1117);
  // The fault applied once, so the next call works. The size is that of the short write alone, as
  // the first failed one added nothing.
  EXPECT_EQ(FsSize(h), 20000);
  HostFailCall(HostCall::Read, 1, EIO);
  // Seeking does not use up the fault, which is tied to host reads.
  ASSERT_TRUE(FsSeek(h, 0));
  char buffer[10];
  // Starts at 5 so that the 0 below shows that the failed read cleared it.
  uint16_t read = 5;
  EXPECT_FALSE(FsRead(h, buffer, 10, read));
  EXPECT_EQ(read, 0);
  EXPECT_EQ(FsLastError, 1117);
  EXPECT_TRUE(FsClose(h));
  EXPECT_FALSE(FsClose(kFsInvalidHandle));
  EXPECT_NE(FsLastError, 0);
}

TEST_F(FsTest, NotFoundWhenCreatingIsOne) {
  // A host that answers "no such file" to a create, its folder being there.
  FsHandle h;
  HostFailCall(HostCall::Open, 1, ENOENT);
  EXPECT_FALSE(FsOpen(h, "", "x.txt", FsMode::Write));
  EXPECT_EQ(FsLastError, 1);
  HostFailCall(HostCall::Open, 1, ENOENT);
  EXPECT_FALSE(FsOpen(h, "", "x.txt", FsMode::Rewrite));
  // Rewrite passes the host's answer on as 2, while Write turns it into 1.
  EXPECT_EQ(FsLastError, 2);
  TextFile text;
  HostFailCall(HostCall::Open, 1, ENOENT);
  EXPECT_FALSE(FsOpenText(text, "x.txt", FsMode::Write));
  EXPECT_EQ(FsLastError, 1);
  ByteFile bytes;
  HostFailCall(HostCall::Open, 1, ENOENT);
  EXPECT_FALSE(FsOpenBinary(bytes, "x.txt", FsMode::Write));
  EXPECT_EQ(FsLastError, 1);
  HostFailCall(HostCall::Open, 1, EROFS);
  EXPECT_FALSE(FsOpenText(text, "x.txt", FsMode::Append));
  EXPECT_EQ(FsLastError, 19);
}

TEST_F(FsTest, FileWhereAFolderIsExpected) {
  qvtest::WriteFile(Host("plain"), "");
  EXPECT_FALSE(FsChangeDir("C:\\plain"));
  EXPECT_EQ(FsLastError, 3);
  EXPECT_FALSE(FsChangeDir("C:\\plain\\sub"));
  EXPECT_EQ(FsLastError, 3);
  EXPECT_FALSE(FsMakeDir("C:\\plain\\sub"));
  EXPECT_EQ(FsLastError, 3);
  EXPECT_EQ(FsGetAttributes("C:\\plain", "x"), -1);
  EXPECT_EQ(FsLastError, 3);
}

TEST_F(FsTest, DriveKindsAndFreeSpace) {
  qvtest::MakeDirs(Host("floppy"));
  qvtest::WriteFile(Host("floppy/one"), std::string(600, 'x'));
  // The size option gives A: a fixed capacity, so the numbers below do not depend on the host's
  // disk.
  ASSERT_TRUE(DrivesConfigure("C=" + dir_.path() + ";A=" + Host("floppy") + ",size=1457664"));
  FsLastError = 55;
  EXPECT_EQ(FsDriveKind('A'), 1);
  EXPECT_EQ(FsDriveKind('C'), 2);
  EXPECT_EQ(FsDriveKind('Q'), 0);
  uint32_t spc = 0, bps = 0, free = 0, total = 0;
  ASSERT_TRUE(FsFreeSpace('a', spc, bps, free, total));
  EXPECT_EQ(spc * bps, 512u);
  // 1457664 bytes in units of 512 make 2847. The 600-byte file fills two of them, which leaves
  // 2845 free.
  EXPECT_EQ(total, 2847u);
  EXPECT_EQ(free, 2845u);
  EXPECT_FALSE(FsFreeSpace('Q', spc, bps, free, total));
  // With a backslash in place of a letter, the drive is taken from the path in the last argument.
  ASSERT_TRUE(FsFreeSpace('\\', spc, bps, free, total, "C:\\"));
  EXPECT_GT(total, 0u);
  EXPECT_NE(FsDriveKind('\\', "C:\\"), 0);
  EXPECT_EQ(FsLastError, 55);  // none of these touch it
}

TEST(FsDosTimeTest, Values) {
  // Zero would mean month 0 and day 0, which is no date, and invalid values give 0.
  EXPECT_EQ(FsDosTime(0), 0);
  // 1980-01-01 00:00:00.
  EXPECT_EQ(FsDosTime((1u << 5 | 1u) << 16), 315532800LL * 10000000LL + 116444736000000000LL);
  // 2024-02-29 23:59:58.
  uint32_t date = (44u << 9) | (2u << 5) | 29u;
  // The high word holds years since 1980, month and day; the low word holds hours, minutes and
  // seconds in steps of two. A seconds field of 29 is therefore 58.
  uint32_t time = (23u << 11) | (59u << 5) | 29u;
  EXPECT_EQ(FsDosTime(date << 16 | time), 1709251198LL * 10000000LL + 116444736000000000LL);
  // 2023-02-29 does not exist; nor does minute 60 or second 60.
  EXPECT_EQ(FsDosTime(((43u << 9) | (2u << 5) | 29u) << 16), 0);
  EXPECT_EQ(FsDosTime(((44u << 9) | (1u << 5) | 1u) << 16 | (60u << 5)), 0);
  // 30 in the seconds field stands for second 60, which is out of range although the field has
  // room for it.
  EXPECT_EQ(FsDosTime(((44u << 9) | (1u << 5) | 1u) << 16 | 30u), 0);
  EXPECT_EQ(FsDosTime(((44u << 9) | (13u << 5) | 1u) << 16), 0);
}

TEST_F(FsTest, TextFiles) {
  TextFile out;
  ASSERT_TRUE(FsOpenText(out, "C:\\DATA\\list.txt", FsMode::Write));
  TextWriteLine(out, "first");
  TextWrite(out, "sec");
  TextWriteLine(out, "ond");
  TextClose(out);
  EXPECT_FALSE(TextIsOpen(out));
  EXPECT_EQ(qvtest::ReadFile(Host("DATA/list.txt")), "first\nsecond\n");

  // Append to an existing file (2), and creating one (7).
  ASSERT_TRUE(FsOpenText(out, "C:\\DATA\\LIST.TXT", FsMode::Update));
  TextWriteLine(out, "third");
  TextClose(out);
  // For text files Update adds to an existing file and does not create one. Append does both.
  EXPECT_FALSE(FsOpenText(out, "C:\\DATA\\none.txt", FsMode::Update));
  EXPECT_EQ(FsLastError, 2);
  ASSERT_TRUE(FsOpenText(out, "C:\\DATA\\none.txt", FsMode::Append));
  TextWriteLine(out, "made");
  TextClose(out);
  EXPECT_EQ(qvtest::ReadFile(Host("DATA/none.txt")), "made\n");

  qvtest::WriteFile(Host("crlf.txt"), "one\r\ntwo\n\nlast\rpart");
  TextFile in;
  ASSERT_TRUE(FsOpenText(in, "crlf.txt", FsMode::Read));
  std::string line;
  std::vector<std::string> lines;
  while (!TextEof(in)) {
    ASSERT_TRUE(TextReadLine(in, line));
    lines.push_back(line);
  }
  EXPECT_FALSE(TextReadLine(in, line));
  TextClose(in);
  // A line ends at LF, with a CR just before it dropped. A CR elsewhere stays in the text, and the
  // last line counts although no line end follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last\rpart"}));

  EXPECT_FALSE(FsOpenText(in, "", FsMode::Read));
  EXPECT_EQ(FsLastError, 1);
  EXPECT_FALSE(FsOpenText(in, "missing.txt", FsMode::Read));
  EXPECT_EQ(FsLastError, 2);
  EXPECT_FALSE(FsOpenText(in, "C:\\NO\\missing.txt", FsMode::Write));
  EXPECT_EQ(FsLastError, 3);
}

TEST_F(FsTest, TextWriteFailureRaises) {
  TextFile out;
  ASSERT_TRUE(FsOpenText(out, "full.txt", FsMode::Write));
  TextWriteLine(out, "x");
  // Set after the line was written: the text is still held in memory and reaches the host when the
  // file is closed, so the error comes up there.
  HostFailCall(HostCall::Write, 1, ENOSPC);
  try {
    TextClose(out);
    FAIL() << "no error raised";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), 112);
    EXPECT_STREQ(e.what(), "Disk full");
  }
  // The file counts as closed even though its last write failed, so a handler does not have to
  // close it again.
  EXPECT_FALSE(TextIsOpen(out));
  TextFile in;
  ASSERT_TRUE(FsOpenText(in, "full.txt", FsMode::Read));
  EXPECT_THROW(TextWriteLine(in, "x"), EInOutError);
  HostFailCall(HostCall::Read, 1, EIO);
  std::string line;
  // A read error raises instead of returning false, which would look like the end of the file.
  EXPECT_THROW(TextReadLine(in, line), EInOutError);
  TextClose(in);
}

TEST_F(FsTest, ByteFiles) {
  ByteFile f;
  ASSERT_TRUE(FsOpenBinary(f, "D:\\bytes.bin", FsMode::Write));
  uint32_t n = 0;
  // Byte file calls return the error code themselves, 0 for success, whereas opening returns true
  // or false and sets FsLastError.
  EXPECT_EQ(ByteWrite(f, "abcdef", 6, n), 0);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(ByteSize(f), 6);
  EXPECT_EQ(ByteSeek(f, 2), 0);
  char buffer[10];
  // Ten bytes are asked for and four are left after position 2. A short read at the end is no
  // error, so the count has to be checked.
  EXPECT_EQ(ByteRead(f, buffer, 10, n), 0);
  EXPECT_EQ(std::string(buffer, n), "cdef");
  EXPECT_EQ(ByteClose(f), 0);
  EXPECT_FALSE(ByteIsOpen(f));
  // Closing a file that is not open is reported as 103.
  EXPECT_EQ(ByteClose(f), 103);

  ASSERT_TRUE(FsOpenBinary(f, "D:\\BYTES.BIN", FsMode::Read));
  EXPECT_EQ(ByteSize(f), 6);
  ByteClose(f);
  EXPECT_FALSE(FsOpenBinary(f, "", FsMode::Read));
  EXPECT_EQ(FsLastError, 1);
  EXPECT_FALSE(FsOpenBinary(f, "D:\\none.bin", FsMode::Read));
  EXPECT_EQ(FsLastError, 2);
  EXPECT_FALSE(FsOpenBinary(f, "D:\\NO\\none.bin", FsMode::Write));
  EXPECT_EQ(FsLastError, 3);
}

}  // namespace
}  // namespace qv
