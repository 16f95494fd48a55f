// Extraction speed of the PKZIP reader against unzip on the same archive in
// the same run: a generated tree of about 110 MB (text and incompressible
// data) zipped by `zip -r -D -6` into roughly 100 MB, extracted three times
// by each (alternating), best times compared.
//
//   pkzip_bench [megabytes of files, default 110] [work folder, default /tmp]
//
// zip's -D leaves out folder entries: the reader stops at one (it cannot be
// created as a file), as unzip would not.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pack/pkzip_reader.h"

namespace fs = std::filesystem;

namespace {

// Words drawn from a small vocabulary: text that deflates about 3:1.
std::string TextBytes(size_t size, uint32_t& seed) {
  static const char* words[] = {"archive ",  "member ",  "header ",  "deflate ", "stored ", "volume ",
                                "quorvane ", "extract ", "listing ", "folder ",  "name ",   "size ",
                                "\n",        "1998 ",    "time ",    "crc "};
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) {
    seed = seed * 1103515245u + 12345u;
    out += words[(seed >> 16) & 15];
    if (((seed >> 8) & 7) == 0) out += std::to_string(seed % 100000) + " ";
  }
  out.resize(size);
  return out;
}

std::string NoiseBytes(size_t size, uint32_t& seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

void MakeTree(const fs::path& tree, size_t totalBytes) {
  uint32_t seed = 12345;
  size_t made = 0;
  for (int n = 0; made < totalBytes; ++n) {
    fs::path folder = tree / ("D" + std::to_string(n % 20)) / ("S" + std::to_string(n % 7));
    fs::create_directories(folder);
    // Sizes from a few bytes to a few megabytes; every other file noise.
    size_t size = 200 + (static_cast<size_t>(seed >> 8) % (n % 10 == 5 ? 4000000 : 120000));
    std::string data = n % 2 == 1 ? NoiseBytes(size, seed) : TextBytes(size, seed);
    std::ofstream(folder / ("F" + std::to_string(n) + (n % 2 == 1 ? ".BIN" : ".TXT")), std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    made += size;
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Run(const std::string& command) {
  int rc = std::system(command.c_str());
  if (rc != 0) std::fprintf(stderr, "failed (%d): %s\n", rc, command.c_str());
  return rc;
}

uintmax_t TreeBytes(const fs::path& folder) {
  uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 110;
  fs::path work = fs::path(argc > 2 ? argv[2] : "/tmp") / "qvzip-pkzip-bench";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::path tree = work / "tree";
  fs::path archive = work / "TREE.ZIP";
  MakeTree(tree, megabytes << 20);
  if (Run("cd '" + work.string() + "' && zip -q -r -D -6 TREE.ZIP tree") != 0) return 1;
  fs::remove_all(tree);
  std::printf("archive: %.1f MB\n", static_cast<double>(fs::file_size(archive)) / (1 << 20));

  double bestUnzip = 1e9, bestReader = 1e9;
  int32_t found = 0;
  for (int round = 0; round < 3; ++round) {
    fs::path byUnzip = work / "unzip";
    fs::path byReader = work / "reader";
    fs::remove_all(byUnzip);
    fs::remove_all(byReader);
    fs::create_directories(byReader);
    Run("sync");

    auto start = std::chrono::steady_clock::now();
    if (Run("unzip -q -o '" + archive.string() + "' -d '" + byUnzip.string() + "'") != 0) return 1;
    bestUnzip = std::min(bestUnzip, Seconds(start));

    fs::current_path(byReader);
    start = std::chrono::steady_clock::now();
    found = qv::PkzipUnpack(archive.string(), "*.*", "*.*", true, false).found;
    bestReader = std::min(bestReader, Seconds(start));
    fs::current_path(work);

    if (TreeBytes(byReader) != TreeBytes(byUnzip)) {
      std::fprintf(stderr, "the reader's files differ from unzip's\n");
      return 1;
    }
  }
  std::printf("members: %d\nunzip -q: %.3f s\nPkzipUnpack: %.3f s\nratio: %.3f\n", found, bestUnzip, bestReader,
              bestReader / bestUnzip);
  fs::remove_all(work);
  return 0;
}
