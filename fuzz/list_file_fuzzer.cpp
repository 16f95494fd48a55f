// Reads arbitrary bytes as a list file of file specs ("^LIST"), and line by
// line through the line reader, as words, names and numbers. Folders are
// listed only inside the fuzzer's own small tree, so that no spec can send
// a scan through the whole disk. The list built must come out sorted with
// no entry twice.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_list.h"
#include "files/fs.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/host_calls.h"
#include "shell/console.h"
#include "shell/line_reader.h"
#include "shell/run_state.h"

namespace fs = std::filesystem;

namespace {

struct Place {
  fs::path base;
  std::FILE* console = nullptr;
  ~Place() {
    std::error_code error;
    fs::current_path("/", error);
    fs::remove_all(base, error);
  }
};

Place& PlaceOf() {
  static Place place;
  return place;
}

int OpenDirInside(const char* path) {
  const std::string p = path;
  const std::string& base = PlaceOf().base.native();
  if (p.compare(0, base.size(), base) != 0 || (p.size() > base.size() && p[base.size()] != '/')) {
    errno = EACCES;
    return -1;
  }
  return qv::HostCallDefaults().openDir(path);
}

Place& Setup() {
  Place& place = PlaceOf();
  static bool ready = [&place] {
    place.base = fuzzscratch::ScratchPath("qvzip-list-fuzz-");
    for (const char* name : {"A.TXT", "b.doc", "Readme", "SUB/C.TXT", "SUB/DEEPER/D.TXT", "SUB/DEEPER/e.txt",
                             "Other Folder/F.TXT", "x.y.z"}) {
      fs::path file = place.base / name;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << name;
    }
    fs::current_path(place.base);
    place.console = std::fopen("/dev/null", "w");
    qv::Console.output = place.console;
    qv::hostCallState.table.openDir = OpenDirInside;
    return true;
  }();
  (void)ready;
  return place;
}

// Words, names and numbers as the commands take them, chosen by the line.
void TakeLine() {
  for (int i = 0; i < 300 && !qv::LineUsedUp(); ++i) {
    switch (static_cast<unsigned char>(qv::Reader.lineBuffer[static_cast<size_t>(i) % qv::Reader.lineBuffer.size()]) %
            4) {
      case 0: qv::ReadWord(); break;
      case 1: qv::ReadName(); break;
      case 2: qv::ReadNumber(); break;
      default: qv::SkipBlanks(); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Place& place = Setup();
  const fs::path list = place.base / "LIST";
  std::ofstream(list, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  qv::FileEntry* files = nullptr;
  qv::FileSpec spec;
  spec.Mask = "^LIST";
  const uint32_t options = qv::kDefaultSortKeys | qv::kListKeepDetails;
  qv::BuildFileList(files, spec, options);
  // Directory and name apart: full names are cut at 255 characters.
  auto same = [](const qv::FileEntry* a, const qv::FileEntry* b) {
    return a->Name() == b->Name() && a->Directory && b->Directory && a->Directory->Name() == b->Directory->Name();
  };
  for (qv::FileEntry* at = files; at && at->Next; at = at->Next) {
    if (qv::CompareEntries(at, at->Next, qv::kDefaultSortKeys) > 0 || same(at, at->Next)) {
      std::fprintf(stderr, "out of order or twice: %s, %s\n", qv::EntryFullName(at).c_str(),
                   qv::EntryFullName(at->Next).c_str());
      std::abort();
    }
  }
  qv::FreeFileList(files);

  qv::StartLineReader(std::string(reinterpret_cast<const char*>(data), size));
  TakeLine();
  qv::TextFile text;
  if (qv::FsOpenText(text, "LIST", qv::FsMode::Read)) {
    qv::Reader.lineSource = 0;
    qv::Run.endOfInput = false;
    for (int lines = 0; lines < 1000 && !qv::Run.endOfInput; ++lines) {
      qv::NextLine(text);
      TakeLine();
    }
    qv::TextClose(text);
  }
  qv::ResetRunState();
  qv::Reader = qv::LineReader{};
  return 0;
}
