// Cost of filling one folder through the file layer: n new files created
// with FsOpen (each name a miss that the folder's case index answers), then
// each opened again by its upper-case name. Prints microseconds per file
// for growing n; a flat figure means linear growth, a rising one O(n^2).
//
//   create_files_bench [work folder, default the system's temporary folder]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "files/fs.h"
#include "platform/drives.h"
#include "platform/folder_cache.h"

namespace sfs = std::filesystem;
using namespace qv;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string ProgramPath(const sfs::path& host) { return PlatformProgramPath(host.string()); }

}  // namespace

int main(int argc, char** argv) {
  sfs::path work = argc > 1 ? sfs::path(argv[1]) : sfs::temp_directory_path();
  work /= "qvzip-create-bench";
  DrivesConfigure("");
  std::printf("%8s %14s %14s %10s\n", "files", "create us/f", "reopen us/f", "rebuilds");
  double first = 0;
  for (int n : {12500, 25000, 50000, 100000}) {
    sfs::remove_all(work);
    sfs::create_directories(work);
    FolderCacheReset();
    std::string folder = ProgramPath(work);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) {
      FsHandle h;
      if (!FsOpen(h, folder, "file" + std::to_string(i) + ".dat", FsMode::Write)) {
        std::printf("create failed: %d\n", FsLastError);
        return 1;
      }
      FsClose(h);
    }
    double create = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) {
      FsHandle h;
      if (!FsOpen(h, folder, "FILE" + std::to_string(i) + ".DAT", FsMode::Read)) {
        std::printf("reopen failed: %d\n", FsLastError);
        return 1;
      }
      FsClose(h);
    }
    double reopen = Seconds(start);
    double perFile = create / n * 1e6;
    if (first == 0) first = perFile;
    std::printf("%8d %14.2f %14.2f %10lld   (x%.2f of the smallest)\n", n, perFile, reopen / n * 1e6,
                static_cast<long long>(folderCache.rebuilds), perFile / first);
  }
  sfs::remove_all(work);
  return 0;
}
