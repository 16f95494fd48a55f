// Reads a whole pack file back through the volume reader, following moved
// entries and split data into the next volumes, and expands every file
// entry with its method: stored, LZW or deflate. Used to check that what
// PACK wrote gives back the original bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/lzw_expand.h"
#include "codec/lzw_work_areas.h"
#include "codec/zhandle.h"
#include "database/database.h"
#include "pack/pack_layout.h"
#include "pack/volume_input.h"
#include "shell/run_state.h"

namespace qvtest {

struct PackedItem {
  std::string key;       // entry key: the upper-case name, or a setting's name
  bool setting = false;  // a setting entry: value in path
  int32_t method = 0;
  qv::EntryHeader header;  // size, time, attributes, path
  std::string data;        // the expanded bytes of a file entry
};

// The current entry's data (its data type byte just read), expanded. Reads
// to the end of the data list, so that trailing bytes count as a fault.
inline std::string ExpandEntryData(int32_t method) {
  std::string data;
  std::vector<uint8_t> piece(qv::kDataBlockSize);
  if (method == 0) {
    qv::StartBlockReader(piece.data(), qv::kDataBlockSize);
    while (uint32_t got = qv::GetBlock()) data.append(reinterpret_cast<char*>(piece.data()), got);
    return data;
  }
  qv::StartBlockReader(piece.data(), qv::kDataBlockSize);
  if (method == 3) {
    qv::ZHandlePtr stream;
    int32_t status = qv::InflateOpen(
        stream,
        [](qv::ZHandle& h) {
          h.count = static_cast<int32_t>(qv::GetBlockInto(h.buffer, qv::kZBufferSize));
          return 0;
        },
        0);
    EXPECT_EQ(status, 0);
    uint32_t got = 0;
    do {
      status = qv::InflateRead(stream.get(), piece.data(), qv::kDataBlockSize, got);
      data.append(reinterpret_cast<char*>(piece.data()), got);
    } while (status == 0 && got > 0);
    EXPECT_EQ(status, 1) << "deflate stream did not end properly";
    qv::InflateClose(stream);
  } else {
    auto areas = std::make_unique<qv::LzwExpandAreas>();
    auto lzw = std::make_unique<qv::LzwExpander>();
    lzw->areas = areas.get();
    lzw->widthOffset = qv::LzwWidthOffset(method);
    lzw->io.getBlock = [](uint8_t* destination, uint32_t want) { return qv::GetBlockInto(destination, want); };
    lzw->io.blockRemaining = [] { return qv::volumeInput.remaining; };
    lzw->io.writeOutput = [&data](const uint8_t* bytes, uint32_t n) {
      data.append(reinterpret_cast<const char*>(bytes), n);
    };
    lzw->io.closeOutput = [] {};
    lzw->io.writeLine = [](const std::string& line) { ADD_FAILURE() << line; };
    lzw->io.askYesNo = [](const std::string&) { return false; };
    qv::StartEntryData(*lzw);
    EXPECT_EQ(qv::LzwExpand(*lzw), qv::LzwExpandResult::Complete) << lzw->failure;
  }
  // Nothing may follow the compressed stream in the data list.
  qv::StartBlockReader(piece.data(), qv::kDataBlockSize);
  EXPECT_EQ(qv::GetBlock(), 0u) << "data left after the end of the stream";
  return data;
}

// Every entry of the pack file whose first volume is name, in order; the
// pieces of a split file come back as one item.
inline std::vector<PackedItem> ReadBackPack(const std::string& name) {
  std::vector<PackedItem> items;
  qv::Run.packFileName = name;
  qv::ResetVolumeInput();
  if (!qv::OpenPackFile()) {
    ADD_FAILURE() << "cannot open " << name;
    return items;
  }
  while (qv::MoreItems()) {
    qv::NextEntry(false);
    PackedItem item;
    item.key = qv::volumeInput.keyName;
    item.header = qv::volumeInput.header;
    item.setting = item.header.attributes == qv::kSettingAttributes;
    EXPECT_EQ(qv::volumeInput.segment, 1) << item.key;
    if (!item.setting) {
      item.method = qv::Run.activeMethod;
      qv::ExpectType(qv::kTypeBlock, qv::kKindList);
      item.data = ExpandEntryData(item.method);
    }
    qv::SkipItems();
    items.push_back(item);
  }
  qv::ClosePackFile();
  return items;
}

}  // namespace qvtest
