/*
 * Checks how linked lists of file entries are built from real files, sorted, compared and freed.
 * Most tests pass a typed specification through Build, which splits it and then scans, so a result
 * of 2, 1 or 0 tells whether all, some or none of the specs selected files. Two tests call the
 * scanning functions directly with a hand-filled spec, and the later ones assemble entries
 * themselves. Entries share counted directory nodes, so the checks on Data.count show whether each
 * reference was given back. Where a test owns a node, it frees the list first and releases its own
 * count last.
 */
#include "files/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/fs.h"
#include "platform/drives.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Follows the Next links alone and never goes down into sub-lists, so the recursive tests have to
// check each level with its own call.
std::vector<std::string> Names(const FileEntry* list) {
  std::vector<std::string> names;
  for (; list != nullptr; list = list->Next) names.emplace_back(list->Name());
  return names;
}

// Frees a list when the test ends, whatever happened.
struct ListHolder {
  // Null stands for an empty list, so a build that selects nothing leaves the destructor a valid
  // argument.
  FileEntry* list = nullptr;
  ~ListHolder() { FreeFileList(list); }
};

// Gives each test its own temp folder. The current directory belongs to the whole process, so it
// is saved before a test can change it and restored in TearDown, which runs before dir_ is
// destroyed.
class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetBaseLayers();
    saved_ = std::filesystem::current_path();
    // The trailing backslash lets tests append a mask directly. Appending another backslash
    // instead forms the doubled one that asks for a recursive scan.
    root_ = PlatformProgramPath(dir_.path()) + "\\";
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  // The relative name is a host path with forward slashes, while specs made from root_ use
  // backslashes.
  void Touch(const std::string& relative, const std::string& bytes = "x") { qvtest::WriteFile(dir_ / relative, bytes); }
  void Folder(const std::string& relative) { qvtest::MakeDirs(dir_ / relative); }

  // BuildFileList the way PACK calls it: SplitFileSpec first.
  int Build(const std::string& text, ListHolder& out, uint32_t options = kListKeepDetails | kListReport) {
    FileSpec spec;
    spec.Mask = text;
    // Splitting moves the folder part out of Mask into Directory. BuildFileList is given the spec
    // in that split form.
    SplitFileSpec(spec, false);
    const int result = BuildFileList(out.list, spec, options);
    // The spec must not keep a directory node after the build. It goes out of scope here, so a
    // count it still held would never be given back.
    EXPECT_EQ(spec.DirectoryNode, nullptr);
    return result;
  }

  qvtest::TempDir dir_;
  std::filesystem::path saved_;
  std::string root_;  // the temp folder as a program path, ending in "\"
};

// The mask *.* fits names of all kinds, so what is missing from the result was dropped for its
// attributes or type, not for its name.
TEST_F(FileListTest, SingleDirectorySortedIgnoringCaseWithoutHiddenSystemOrFolders) {
  Touch("b.txt", "bb");
  Touch("A.txt");
  Touch("C.TXT");
  Touch(".hidden");
  Folder("SUB");
  Touch("SUB/inner.txt");
  ASSERT_EQ(std::system(("mkfifo '" + dir_ / "pipe" + "'").c_str()), 0);
  // A link to /dev/null gives the folder a device entry without the privileges that creating a
  // device node takes.
  std::filesystem::create_symlink("/dev/null", dir_ / "device");
  // The target does not exist, so looking up what the link points to fails. The scan has to pass
  // over such an entry and go on.
  std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "dangling");

  ListHolder list;
  EXPECT_EQ(Build(root_ + "*.*", list), 2);
  // Ignoring case puts b.txt between the other two. A byte by byte order would give A.txt, C.TXT,
  // b.txt.
  EXPECT_EQ(Names(list.list), (std::vector<std::string>{"A.txt", "b.txt", "C.TXT"}));
  const FileEntry* b = list.list->Next;
  ASSERT_NE(b->Details(), nullptr);
  EXPECT_EQ(b->Details()->Size, 2u);
  EXPECT_EQ(b->Details()->Attributes & kAttrArchive, static_cast<uint32_t>(kAttrArchive));
  EXPECT_EQ(b->Details()->ShortName, "b.txt");
  EXPECT_EQ(b->Flags, kFlagSelected);
  EXPECT_EQ(EntryFullName(b), root_ + "b.txt");
  // One node for the whole directory, counted once per entry.
  EXPECT_EQ(list.list->Directory, b->Directory);
  // Three entries give exactly three counts. The scan's own count is already gone, so freeing the
  // entries will free the node.
  EXPECT_EQ(b->Directory->Data.count, 3u);

  // Named explicitly, a FIFO or device is still not selected by default.
  ListHolder fifo;
  EXPECT_EQ(Build(root_ + "pipe", fifo), 0);
  EXPECT_EQ(Build(root_ + "device", fifo), 0);
  EXPECT_EQ(fifo.list, nullptr);
}

// Shows that the exclusions in the spec, not the scanner itself, keep a FIFO out of the list.
TEST_F(FileListTest, SystemFilesSelectedWhenNotExcluded) {
  Touch("a.txt");
  ASSERT_EQ(std::system(("mkfifo '" + dir_ / "pipe" + "'").c_str()), 0);
  FileSpec spec;
  spec.Directory = root_;
  spec.Mask = "*.*";
  // Only folders are excluded here, which lets the pipe through. *.* also matches names without a
  // dot.
  spec.ExcludedAttributes = kAttrDirectory;
  ListHolder list;
  EXPECT_TRUE(ScanDirectory(list.list, spec, kDefaultSortKeys | kListKeepDetails));
  EXPECT_EQ(Names(list.list), (std::vector<std::string>{"a.txt", "pipe"}));
  // The pipe has no leading dot, yet it is flagged as hidden.
  EXPECT_EQ(list.list->Next->Flags, kFlagSelected | kFlagHidden);
  EXPECT_EQ(spec.DirectoryNode, nullptr);  // the entries hold the node

  // Appending: after the entries already there; read-only files flagged.
  Touch("b.txt");
  // Taking away the owner's write permission on the host is what makes the entry appear as
  // read-only.
  std::filesystem::permissions(dir_ / "b.txt", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  spec.Mask = "b.txt";
  // The spec is used again with just its mask changed. Without sort keys the new entry stays at
  // the tail, although b.txt would sort before pipe.
  EXPECT_TRUE(ScanDirectory(list.list, spec, kListAppend));
  EXPECT_EQ(Names(list.list), (std::vector<std::string>{"a.txt", "pipe", "b.txt"}));
  EXPECT_EQ(list.list->Next->Next->Flags, kFlagSelected | kFlagReadOnly);
  EXPECT_EQ(EntryFullName(list.list->Next->Next), root_ + "b.txt");
}

TEST_F(FileListTest, ExplicitNameMissingFolderAndUnreadableFolder) {
  Touch("REPORT.TXT");
  Touch("file");
  ListHolder list;
  EXPECT_EQ(Build(root_ + "report.txt", list), 2);
  // The spec was typed in lower case, but the entry carries the name as it is on disk.
  EXPECT_EQ(Names(list.list), (std::vector<std::string>{"REPORT.TXT"}));

  ListHolder none;
  EXPECT_EQ(Build(root_ + "nothing.txt", none, kListKeepDetails), 0);
  // Code 2 means that the folder is there but the name is not. Code 3, below, means that the
  // folder part itself cannot be used, whether it is missing or a plain file.
  EXPECT_EQ(FsLastError, 2);
  EXPECT_EQ(Build(root_ + "missing\\*.*", none, kListKeepDetails), 0);
  EXPECT_EQ(FsLastError, 3);
  EXPECT_EQ(Build(root_ + "file\\*.*", none, kListKeepDetails), 0);  // a file, not a folder
  EXPECT_EQ(FsLastError, 3);
  EXPECT_EQ(none.list, nullptr);
}

TEST_F(FileListTest, MaskListSelectsEitherExtensionInOneScan) {
  for (const char* name : {"a.txt", "b.doc", "c.dat", " d.doc"}) Touch(name);
  ListHolder list;
  EXPECT_EQ(Build(root_ + "*.TXT;*.DOC", list), 2);
  // Both masks are applied in one pass and the result is sorted as a whole. Separate scans would
  // have put the .txt file ahead of both .doc files. A space sorts before letters.
  EXPECT_EQ(Names(list.list), (std::vector<std::string>{" d.doc", "a.txt", "b.doc"}));
  // An item keeps its inner spaces: " *.DOC" wants a leading space.
  ListHolder spaced;
  EXPECT_EQ(Build(root_ + "*.TXT; *.DOC", spaced), 2);
  // The space after the semicolon belongs to the second mask, so b.doc no longer fits while the
  // name with a leading space does.
  EXPECT_EQ(Names(spaced.list), (std::vector<std::string>{" d.doc", "a.txt"}));
}

TEST_F(FileListTest, RecursiveScanKeepsFindOrderAndMarksKeptFolders) {
  Touch("a.txt");
  Touch("x.dat");
  Folder("SUB1/DEEP");
  Touch("SUB1/b.txt");
  Touch("SUB1/DEEP/c.txt");
  Folder("SUB2");
  Touch("SUB2/y.dat");
  Folder(".HID");
  Touch(".HID/d.txt");
  Folder("ALINK_TARGET");
  Touch("ALINK_TARGET/e.dat");
  // The link leads to a folder that does hold a .txt file. If the scan followed links, LINKED
  // would be kept for its contents, so its absence shows that they are not entered.
  std::filesystem::create_directory_symlink(dir_ / "SUB1", dir_ / "LINKED");

  ListHolder list;
  // root_ already ends in a backslash, so this one doubles it and turns the scan into a recursive
  // one.
  EXPECT_EQ(Build(root_ + "\\*.txt", list), 2);
  // Folders first at each level, then files; SUB2, ALINK_TARGET and the
  // linked folder select nothing and are dropped, .HID is never entered.
  ASSERT_EQ(Names(list.list), (std::vector<std::string>{"SUB1", "a.txt"}));
  FileEntry* sub1 = list.list;
  // kFlagSelected is absent because the name SUB1 does not match *.txt. The folder stays in the
  // list just to carry the files below it.
  EXPECT_EQ(sub1->Flags, kFlagDirectory | kFlagKeptForContents);
  ASSERT_NE(sub1->Details(), nullptr);
  FileEntry* level2 = sub1->SubList();
  ASSERT_EQ(Names(level2), (std::vector<std::string>{"DEEP", "b.txt"}));
  EXPECT_EQ(level2->Flags, kFlagDirectory | kFlagKeptForContents);
  FileEntry* level3 = level2->SubList();
  ASSERT_EQ(Names(level3), (std::vector<std::string>{"c.txt"}));
  // The full name comes from the node of the folder the entry lies in, and the doubled backslash
  // of the spec does not show up in it.
  EXPECT_EQ(EntryFullName(level3), root_ + "SUB1\\DEEP\\c.txt");
  EXPECT_EQ(EntryFullName(level2->Next), root_ + "SUB1\\b.txt");
  EXPECT_EQ(level3->Flags, kFlagSelected);
}

TEST_F(FileListTest, RecursiveScanWithoutDetailsSelectsFoldersByName) {
  Folder("SUB/EMPTY");
  Touch("SUB/b.txt");
  Folder("OTHER");
  FileSpec spec;
  spec.Directory = root_;
  // ScanTree is given the folder without its trailing backslash here, unlike the ScanDirectory
  // call above.
  spec.Directory.pop_back();
  spec.Mask = "*.*";
  ListHolder list;
  EXPECT_TRUE(ScanTree(list.list, spec, 0));
  ASSERT_EQ(Names(list.list), (std::vector<std::string>{"OTHER", "SUB"}));
  // *.* matches folder names too, so an empty folder is selected in its own right instead of being
  // dropped.
  EXPECT_EQ(list.list->Flags, kFlagSelected | kFlagDirectory);
  EXPECT_EQ(list.list->SubList(), nullptr);
  FileEntry* sub = list.list->Next;
  // Without details the sub-list hangs on the entry itself. With them it hangs on the details
  // record, which is why readers go through SubList().
  EXPECT_EQ(sub->Kind, kEntryKindSubList);
  EXPECT_EQ(Names(sub->SubList()), (std::vector<std::string>{"EMPTY", "b.txt"}));
}

TEST_F(FileListTest, ListFileExample) {
  Folder("one");
  Folder("two words");
  for (const char* name :
       {"one/b.txt", "one/A.TXT", "one/c.doc", "one/z.dat", "two words/x.txt", "two words/y.dat", "two words/w.bin"}) {
    Touch(name);
  }
  const std::string one = PlatformProgramPath(dir_ / "one");
  const std::string two = PlatformProgramPath(dir_ / "two words");
  std::string lines;
  // The parameter in front and the words behind are passed over, which leaves the *.TXT spec in
  // the first folder.
  lines += "%1 " + one + "\\*.TXT ignored words\n";
  lines += "%1 %2\n";    // parameters only
  lines += "\n";         // blank
  // Has no folder of its own and takes the one from the first line, so it finds c.doc.
  lines += "*.DOC\n";    // the directory of the last line
  lines += "D:*.TXT\n";  // a drive alone: skipped
  // The quotes protect the space in the folder name. The masks after them do the choosing: x.txt
  // and y.dat are taken, w.bin is not, although the quoted part ends in *.*. The line ends in CR
  // LF to show that the CR does not become part of the last mask.
  lines += "\"" + two + "\\*.*\";*.TXT;*.DAT\r\n";
  lines += one + "/" + "/z.dat " + std::string(300, 'x') + "\n";  // slashes turned; cut at 255
  Touch("list.txt", lines);

  ListHolder list;
  EXPECT_EQ(Build("^" + root_ + "list.txt", list), 2);
  // Entries follow the order of the lines and are sorted just within each line, so z.dat from the
  // first folder comes last.
  EXPECT_EQ(Names(list.list), (std::vector<std::string>{"A.TXT", "b.txt", "c.doc", "x.txt", "y.dat", "z.dat"}));
  EXPECT_EQ(EntryFullName(list.list->Next->Next->Next), two + "\\x.txt");
  EXPECT_EQ(EntryFullName(list.list->Next->Next->Next->Next->Next), one + "\\z.dat");

  // "<" works without a directory part: from the current directory.
  ASSERT_TRUE(FsChangeDir(root_));
  ListHolder angle;
  EXPECT_EQ(Build("<list.txt", angle), 2);
  EXPECT_EQ(Names(angle.list).size(), 6u);
}

TEST_F(FileListTest, ListFileBadInput) {
  Touch("a.txt");
  ListHolder list;
  EXPECT_EQ(Build("^" + root_ + "missing.lst", list), 0);
  EXPECT_EQ(FsLastError, 2);

  // Blank lines and lines of nothing but parameters yield no spec at all, so the outcome is the
  // same as for an empty file.
  Touch("blank.lst", "\n   \n%1 %9\n\n");
  EXPECT_EQ(Build("^" + root_ + "blank.lst", list), 0);
  Touch("empty.lst", "");
  EXPECT_EQ(Build("^" + root_ + "empty.lst", list), 0);
  // A line over 255 characters: the spec is cut, and selects nothing.
  Touch("long.lst", root_ + std::string(300, 'a') + "\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Build("^" + root_ + "long.lst", list), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // rfind with position 0 compares the start of the text alone, so the check does not depend on
  // where the long name was cut.
  EXPECT_EQ(out.rfind("No files matching " + root_ + "aaa", 0), 0u) << out;
  EXPECT_EQ(list.list, nullptr);
  // A folder named as a list file cannot be opened.
  Folder("dir.lst");
  EXPECT_EQ(Build("^" + root_ + "dir.lst", list), 0);
  EXPECT_NE(FsLastError, 0);
}

// A relative folder that reaches 255 characters only once completed selects
// nothing, rather than files under a cut path: cut by its last "\" alone
// (256) it still names the folder, but no file in it has a full name.
TEST_F(FileListTest, FolderCompletedTo255OrMoreSelectsNothing) {
  std::filesystem::current_path(dir_.path());
  // Two long levels bring the path near the limit and the third makes up the exact length. If
  // root_ has 20 characters, a completed length of 255 needs 255 - 20 - 200 - 3 = 32 letters, the
  // 3 being the backslashes after each level.
  const std::string a(100, 'A'), b(100, 'B');
  for (size_t completed : {255u, 256u, 300u}) {
    // root_ + a\b\c\ is completed characters long.
    const std::string c(completed - root_.size() - a.size() - b.size() - 3, 'C');
    const std::string folder = a + "/" + b + "/" + c;
    Folder(folder);
    Touch(folder + "/f.txt");
    const std::string relative = a + "\\" + b + "\\" + c + "\\*.*";
    // Guards the arithmetic above: the full spec is the folder plus the three characters of *.*.
    ASSERT_EQ((root_ + relative).size(), completed + 3);
    Touch("deep.lst", relative + "\n");
    for (const std::string& text : {std::string("^deep.lst"), relative}) {
      // A typed text over 255 characters would be too long before it is completed, which is a
      // different case from the one tested here.
      if (text.size() > 255) continue;
      ListHolder list;
      ::testing::internal::CaptureStdout();
      EXPECT_EQ(Build(text, list), 0) << completed << " " << text.substr(0, 5);
      const std::string out = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.rfind("No files matching ", 0), 0u) << out;
      EXPECT_EQ(list.list, nullptr) << completed << " " << (list.list ? EntryFullName(list.list) : "");
    }
  }
}

TEST_F(FileListTest, ReportsSpecsSelectingNothingAndKeepsDuplicatesAcrossSpecs) {
  Touch("a.txt");
  // The first and third lines select the same file and the second selects nothing, so one list
  // file covers both the report and the duplicate.
  Touch("list.lst", root_ + "*.txt\n" + root_ + "*.none\n" + root_ + "A.TXT\n");
  ListHolder list;
  ::testing::internal::CaptureStdout();
  // The result is 1, not 2, because one of the specs came up empty although others selected files.
  EXPECT_EQ(Build("^" + root_ + "list.lst", list), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No files matching " + root_ + "*.none \n");
  // Without explicit keys each spec's files are simply added behind the earlier ones, so the same
  // file can appear twice.
  EXPECT_EQ(Names(list.list), (std::vector<std::string>{"a.txt", "a.txt"}));

  // Without the report option nothing is written.
  ListHolder quiet;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Build("^" + root_ + "list.lst", quiet, kListKeepDetails), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // Explicit sort keys sort the whole list and drop the duplicate.
  ListHolder sorted;
  EXPECT_EQ(Build("^" + root_ + "list.lst", sorted, kKeyNameNoCase), 1);
  EXPECT_EQ(Names(sorted.list), (std::vector<std::string>{"a.txt"}));
}

TEST(FileEntries, NamesHaveTheirOwnLengthAndNodesAreCounted) {
  FileEntry* node = NewDirectoryNode("C:\\DATA");
  EXPECT_EQ(node->Kind, kEntryKindDirectoryNode);
  EXPECT_EQ(node->Data.count, 1u);
  FileEntry* entry = NewFileEntry(std::string(300, 'N'));
  // A name is cut to 255 characters when the entry is created.
  EXPECT_EQ(entry->Name().size(), 255u);
  EXPECT_EQ(entry->Kind, kEntryKindSubList);
  EXPECT_EQ(entry->Flags, kFlagSelected);
  entry->Directory = node;
  // Linking an entry to a node by hand must be matched by a count, because removing the entry
  // gives one back.
  ++node->Data.count;
  EXPECT_EQ(EntryFullName(entry), ("C:\\DATA\\" + std::string(300, 'N')).substr(0, 255));
  FileEntry* list = entry;
  // Takes the head pointer by reference and moves it to the next entry, here null.
  RemoveFirstEntry(list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(node->Data.count, 1u);
  ReleaseDirectoryNode(node);
  // Giving back the last count also clears the caller's pointer.
  EXPECT_EQ(node, nullptr);
}

TEST(FileEntries, RemovingAFolderFreesItsWholeSubList) {
  FileEntry* node = NewDirectoryNode("C:\\");
  // A deep chain of folders, each holding the next: freed without recursion.
  FileEntry* top = nullptr;
  // With this many levels, a call per level could use up the stack.
  for (int depth = 0; depth < 100000; ++depth) {
    FileEntry* folder = NewFileEntry("F");
    folder->Flags |= kFlagDirectory;
    folder->Directory = node;
    // Each folder takes a count on the one node, so the count falling back to 1 at the end proves
    // that the whole chain was freed.
    ++node->Data.count;
    // Details on every other level make the freeing code find the next sub-list in both of its
    // places.
    if (depth % 2 == 0) AttachDetails(folder);
    if (top != nullptr) {
      if (folder->Kind == kEntryKindDetails) {
        folder->Details()->SubList = top;
      } else {
        folder->Data.subList = top;
      }
    }
    top = folder;
  }
  FileEntry* second = NewFileEntry("after");
  // A neighbour, not a child: removing the folder must free what is below it and leave this entry
  // alone.
  top->Next = second;
  FileEntry* list = top;
  RemoveFirstEntry(list);
  EXPECT_EQ(list, second);
  EXPECT_EQ(node->Data.count, 1u);
  FreeFileList(list);
  ReleaseDirectoryNode(node);
}

TEST(CompareEntries, UnifiesNodesOfOnePath) {
  FileEntry* first = NewDirectoryNode("C:\\DATA\\");
  FileEntry* second = NewDirectoryNode("C:\\DATA\\");
  FileEntry* a = NewFileEntry("A");
  FileEntry* b = NewFileEntry("B");
  FileEntry* c = NewFileEntry("C");
  a->Directory = first;  // first: its own count plus a
  ++first->Data.count;
  b->Directory = second;  // second: its own count plus b and c
  // C is never compared. It just gives the second node more counts than the first.
  c->Directory = second;
  second->Data.count += 2;
  // A comparison can change its arguments. Before the call the counts are 2 and 3; finding equal
  // paths in two nodes moves a over to the second, which leaves 1 and 4.
  EXPECT_EQ(CompareEntries(a, b, kKeyDirectory), 0);
  EXPECT_EQ(a->Directory, second);  // the node with more counts survives
  EXPECT_EQ(second->Data.count, 4u);
  EXPECT_EQ(first->Data.count, 1u);
  // Keys are packed four bits each and the lowest is applied first. The folders tie, so the name
  // key above decides.
  EXPECT_LT(CompareEntries(a, b, kKeyDirectory | (kKeyName << 4)), 0);

  // Case differences are equal under code 9 but are not unified.
  FileEntry* lower = NewDirectoryNode("c:\\data\\");
  FileEntry* d = NewFileEntry("a");
  d->Directory = lower;
  ++lower->Data.count;
  EXPECT_EQ(CompareEntries(d, a, kKeyDirectoryNoCase), 0);
  EXPECT_GT(CompareEntries(d, a, kKeyDirectory), 0);
  EXPECT_EQ(d->Directory, lower);

  // No directory sorts first; folders first under code 11; prefixes first.
  FileEntry* bare = NewFileEntry("AB");
  EXPECT_LT(CompareEntries(bare, a, kKeyDirectoryNoCase), 0);
  EXPECT_LT(CompareEntries(a, bare, kKeyName), 0);
  EXPECT_GT(CompareEntries(d, b, kKeyName), 0);  // "a" after "B" byte by byte
  EXPECT_LT(CompareEntries(d, b, kKeyNameNoCase), 0);
  EXPECT_EQ(CompareEntries(d, a, kKeyNameNoCase), 0);
  d->Flags |= kFlagDirectory;
  EXPECT_LT(CompareEntries(d, a, kKeyFoldersFirst), 0);
  // With no key at all, entries are equal even if their names differ.
  EXPECT_EQ(CompareEntries(a, b, 0), 0);

  // Chains the five entries so that one call frees them all and gives back their counts. The
  // test's own counts on the nodes are released after that.
  FileEntry* list = a;
  a->Next = b;
  b->Next = c;
  c->Next = d;
  d->Next = bare;
  FreeFileList(list);
  ReleaseDirectoryNode(first);
  ReleaseDirectoryNode(second);
  ReleaseDirectoryNode(lower);
}

TEST(SortFileList, NaturalMergeSortsAndRemovesDuplicates) {
  // The fixed seed makes each run sort the same lists, so a failure can be repeated.
  std::mt19937 random(7);
  for (const size_t count : {0u, 1u, 2u, 3u, 10u, 1000u}) {
    FileEntry* node = NewDirectoryNode("C:\\D\\");
    FileEntry* list = nullptr;
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; ++i) {
      // Drawing from little more than count values makes repeated names likely, which gives
      // duplicate removal something to do.
      std::string name = "N" + std::to_string(random() % (count + 1));
      // N5 and n5 stay separate names under kKeyName, in line with the byte order that std::sort
      // uses for the expected list.
      if (random() % 2) name[0] = 'n';
      expected.push_back(name);
      FileEntry* entry = NewFileEntry(name);
      entry->Directory = node;
      ++node->Data.count;
      entry->Next = list;
      list = entry;
    }
    SortFileList(list, kKeyName | kListRemoveDuplicates);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(Names(list), expected) << count;
    // The run mark is for use during the sort and must not be left on an entry.
    for (FileEntry* e = list; e != nullptr; e = e->Next) EXPECT_EQ(e->Flags & kFlagRunMark, 0);
    FreeFileList(list);
    // Entries dropped as duplicates must give back their counts as well as those freed with the
    // list.
    EXPECT_EQ(node->Data.count, 1u);
    ReleaseDirectoryNode(node);
  }
}

TEST(SortFileList, SortsFoldersWithTheirContents) {
  // A folder carrying a sub-list sorts by its own path, next to its files.
  FileEntry* top = NewDirectoryNode("C:\\");
  FileEntry* inner = NewDirectoryNode("C:\\SUB");
  FileEntry* folder = NewFileEntry("SUB");
  folder->Flags |= kFlagDirectory;
  folder->Directory = top;
  FileEntry* child = NewFileEntry("X");
  child->Directory = inner;
  folder->Data.subList = child;
  FileEntry* file = NewFileEntry("A");
  file->Directory = top;
  // The folder and the file lie in the top folder and take a count each. The child takes its count
  // on the inner node.
  top->Data.count += 2;
  ++inner->Data.count;
  FileEntry* list = folder;
  folder->Next = file;
  SortFileList(list, kKeyDirectory);
  // The folder is compared as C:\SUB and the file by C:\, so the shorter path comes first. Going
  // by their nodes alone, the two would tie.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "SUB"}));
  FreeFileList(list);
  EXPECT_EQ(top->Data.count, 1u);
  ReleaseDirectoryNode(top);
  ReleaseDirectoryNode(inner);
}

}  // namespace
}  // namespace qv
