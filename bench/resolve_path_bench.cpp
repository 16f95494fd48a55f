// Cost of turning a program path into a host path, the step every file
// operation starts with: a relative name of an existing file, and of a file
// about to be made in an existing folder, with the current directory read
// from the host each time or pinned for the run.
//
//   resolve_path_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/drives.h"
#include "platform/folder_cache.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// A folder of 400 files, as the corpora of the comparison have, entered as
// the current directory.
struct Place {
  fs::path base = fs::temp_directory_path() / "qvzip-resolve-bench";
  Place() {
    fs::remove_all(base);
    fs::create_directories(base / "c" / "D001");
    for (int i = 0; i < 400; ++i) {
      std::string name = "F";
      name += std::to_string(10000 + i);
      name += ".H";
      std::ofstream(base / "c" / "D001" / name) << "x";
    }
    fs::current_path(base);
    DrivesConfigure("");
  }
  ~Place() {
    fs::current_path("/");
    fs::remove_all(base);
  }
};

Place& ThePlace() {
  static Place place;
  return place;
}

void Resolve(benchmark::State& state, const std::string& path, bool pinned) {
  ThePlace();
  FolderCacheReset();
  CurrentDirPin pin;
  if (!pinned) driveState.currentDirPins = 0;
  HostPath host;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlatformResolvePath(path, host));
    benchmark::DoNotOptimize(host.path.data());
  }
  driveState.currentDirPins = 1;
}

void Existing(benchmark::State& state) { Resolve(state, "c\\D001\\F10200.H", state.range(0) != 0); }
void New(benchmark::State& state) { Resolve(state, "c\\D001\\F20200.H", state.range(0) != 0); }
void OtherCase(benchmark::State& state) { Resolve(state, "C\\d001\\f10200.h", state.range(0) != 0); }

}  // namespace

BENCHMARK(Existing)->Arg(0)->Arg(1);
BENCHMARK(New)->Arg(0)->Arg(1);
BENCHMARK(OtherCase)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
