// Speed of BuildFileList against `find DIR -maxdepth 1 | sort` (and
// `find DIR | sort` for the tree) on the same generated folders:
//   flat: one folder of 100,000 empty files;
//   tree: 20 chains of 25 nested folders, 200 files at each level
//         (100,000 files in 500 folders, 26 levels deep).
// Each side runs five times, alternating; best times are compared. Also
// prints the bytes the list holds per entry (records, names, details and
// directory nodes) and the growth of the resident set while it is held.
//
//   file_list_bench [work folder, default the system's temporary folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/file_list.h"
#include "files/fs.h"
#include "platform/drives.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary); }

void MakeFlat(const fs::path& folder) {
  fs::create_directories(folder);
  for (int i = 0; i < 100000; ++i) Touch(folder / ("File" + std::to_string(i * 7919 % 100000) + ".dat"));
}

void MakeTree(const fs::path& folder) {
  for (int chain = 0; chain < 20; ++chain) {
    fs::path level = folder / ("C" + std::to_string(chain));
    for (int depth = 0; depth < 25; ++depth) {
      fs::create_directories(level);
      for (int i = 0; i < 200; ++i) Touch(level / ("f" + std::to_string(i) + ".txt"));
      level /= "d" + std::to_string(depth);
    }
  }
}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

struct Count {
  size_t entries = 0;
  size_t bytes = 0;
  std::set<const FileEntry*> nodes;
};

void Measure(const FileEntry* list, Count& count) {
  for (; list != nullptr; list = list->Next) {
    ++count.entries;
    count.bytes += sizeof(FileEntry) + list->NameLength;
    if (list->Details() != nullptr) count.bytes += sizeof(EntryDetails);
    if (list->Directory != nullptr && count.nodes.insert(list->Directory).second) {
      count.bytes += sizeof(FileEntry) + list->Directory->NameLength;
    }
    Measure(list->SubList(), count);
  }
}

// One BuildFileList as PACK makes it; returns seconds.
double BuildOnce(const std::string& spec, bool report) {
  const auto start = std::chrono::steady_clock::now();
  FileSpec fileSpec;
  fileSpec.Mask = spec;
  SplitFileSpec(fileSpec, false);
  FileEntry* list = nullptr;
  const long before = ResidentKilobytes();
  BuildFileList(list, fileSpec, kListKeepDetails | kListReport);
  const double seconds = Seconds(start);
  if (report) {
    Count count;
    Measure(list, count);
    std::printf("  %zu entries, %zu directory nodes, %.1f bytes per entry held, resident set +%ld KB\n", count.entries,
                count.nodes.size(), static_cast<double>(count.bytes) / count.entries, ResidentKilobytes() - before);
  }
  FreeFileList(list);
  return seconds;
}

double ShellOnce(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Seconds(start);
}

void Compare(const char* title, const std::string& spec, const std::string& command) {
  double ours = 1e9;
  double theirs = 1e9;
  std::printf("%s\n", title);
  for (int round = 0; round < kRounds; ++round) {
    ours = std::min(ours, BuildOnce(spec, round == 0));
    theirs = std::min(theirs, ShellOnce(command));
  }
  std::printf("  BuildFileList %.3f s, `%s` %.3f s, ratio %.2f (goal at most 2.0)\n", ours, command.c_str(), theirs,
              ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path work =
      base / ("qvzip-file-list-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  const fs::path flat = work / "flat";
  const fs::path tree = work / "tree";
  std::printf("generating in %s\n", work.c_str());
  MakeFlat(flat);
  MakeTree(tree);

  const std::string flatSpec = PlatformProgramPath(flat.string()) + "\\*.*";
  const std::string treeSpec = PlatformProgramPath(tree.string()) + "\\\\*.*";
  Compare("flat folder, 100,000 files", flatSpec,
          "find '" + flat.string() + "' -maxdepth 1 | LC_ALL=C sort > /dev/null");
  Compare("flat folder, 100,000 files (sort in the host locale)", flatSpec,
          "find '" + flat.string() + "' -maxdepth 1 | sort > /dev/null");
  Compare("tree, 100,000 files in 500 folders", treeSpec, "find '" + tree.string() + "' | LC_ALL=C sort > /dev/null");

  fs::remove_all(work);
  return 0;
}
