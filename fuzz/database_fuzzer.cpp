// Opens arbitrary bytes as a database file and walks its content three
// ways: a search for a missing key, stepping over everything as items, and
// reading key items with their blocks. Malformed data may only ever end in
// EInvalidRFF.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/database.h"
#include "fuzz/fuzz_scratch.h"

namespace {

constexpr uint32_t kBlockCap = 1 << 20;  // larger blocks are stepped over, not read

// A memory file system where there is one: truncating a disk file for
// every input costs more than the whole walk.
std::string InputPath() { return fuzzscratch::ScratchPath("qvzip-database-fuzz-").string() + ".db"; }

template <class Walk>
void Guarded(Walk walk) {
  try {
    walk();
  } catch (const qv::EInvalidRFF&) {
  }
}

void ReadKeyItems(int64_t start) {
  qv::SeekTo(start);
  std::vector<uint8_t> block;
  while (qv::MoreItems()) {
    qv::KeyHeader key = qv::GetKey();
    if (qv::TryType(qv::kTypeTyped, qv::kKindList)) {
      while (qv::MoreItems()) {
        qv::ItemType item = qv::GetTypeByte();
        if (item.type == qv::kTypeBlock && item.kind == qv::kKindList) {
          while (qv::MoreItems()) {
            int32_t n = qv::GetNumber();
            if (n < 0) return;
            if (static_cast<uint32_t>(n) > kBlockCap) {
              qv::SeekTo(qv::ReadPosition() + n);
              continue;
            }
            block.resize(static_cast<size_t>(n));
            qv::GetBytes(block.data(), static_cast<uint32_t>(n));
          }
        } else if (item.type == qv::kTypeNumber && item.kind == qv::kKindSingle) {
          qv::GetInteger();
        } else if (item.type == qv::kTypeSet && item.kind == qv::kKindSingle) {
          uint8_t set[4];
          qv::GetSet(set, 4);
        } else if (item.type == qv::kTypeString && item.kind == qv::kKindSingle) {
          qv::GetString(255);
        } else {
          qv::SkipItem(item.type, item.kind, 0);
        }
      }
    } else {
      qv::ItemType item = qv::GetTypeByte();
      qv::SkipItem(item.type, item.kind, key.length);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = InputPath();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qv::ResetDatabaseState();
  Guarded([] {
    if (!qv::OpenDatabase(path)) return;
    int64_t start = qv::ReadPosition();
    qv::ReadTitle();
    Guarded([] {
      qv::FindKey("\x01");
      qv::FindKey("END");
    });
    Guarded([start] {
      qv::SeekTo(start);
      qv::SkipItems();
    });
    Guarded([start] { ReadKeyItems(start); });
    qv::CloseReader();
  });
  qv::ResetDatabaseState();
  // libFuzzer ends without running destructors: nothing is left behind.
  std::error_code error;
  std::filesystem::remove(path, error);
  return 0;
}
