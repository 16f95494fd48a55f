// Reads and writes arbitrary bytes as an INI file. The input is
// "section \1 key \1 value \1 section2 \1 key2" NUL file-bytes (without a
// NUL, all of it is the file and the names are fixed). A write that is
// not refused must read back as written, and leave another key as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "platform/ascii_text.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

// The single static instance is destroyed at normal program exit and takes the scratch folder with
// it. File errors go into an error_code instead of being thrown from the destructor. After
// std::abort no destructors run, so a failing run leaves its folder behind.
struct Place {
  fs::path base;
  ~Place() {
    std::error_code error;
    fs::remove_all(base, error);
  }
};

Place& Setup() {
  static Place place;
  // The initializer of a static local runs once, so the folder and QVZIP_HOME are set up on the
  // first input and reused by later ones.
  static bool ready = [] {
    place.base = fuzzscratch::ScratchPath("qvzip-profile-fuzz-");
    fs::create_directories(place.base);
    setenv("QVZIP_HOME", place.base.c_str(), 1);
    return true;
  }();
  (void)ready;
  return place;
}

// Predicts the writer's verdict. A line break in any part would split the INI line, and a trimmed
// key that holds '=' or starts with '[' would read as another key or as a section header: " [a"
// trims to "[a" and counts as refused. An empty key is not refused by this rule.
bool Refused(const std::string& section, const std::string& key, const std::string& value) {
  auto hasBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  const std::string k = qv::Trim(key);
  return hasBreak(section) || hasBreak(key) || hasBreak(value) || k.find('=') != std::string::npos ||
         (!k.empty() && k[0] == '[');
}

// What reading gives back for a written value.
std::string AsRead(const std::string& value) {
  // Blanks go first, then one pair of quotes, so blanks inside the quotes survive: ` " a " ` gives
  // ` a `. A lone quote is shorter than two characters and stays.
  std::string v = qv::Trim(value);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Place& place = Setup();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names{"QUORVANE", "PRINTER", "LaserJet", "Windows", "device"};
  std::string file = input;
  // The first NUL divides names from file; later ones belong to the file bytes.
  size_t nul = input.find('\0');
  if (nul != std::string::npos) {
    std::vector<std::string> given = fuzzscratch::Split(input.substr(0, nul), '\1');
    // Names not given keep their defaults and surplus ones are ignored.
    for (size_t i = 0; i < given.size() && i < names.size(); ++i) names[i] = given[i];
    file = input.substr(nul + 1);
  }
  const std::string& section = names[0];
  const std::string& key = names[1];
  const std::string& value = names[2];
  const std::string& section2 = names[3];
  const std::string& key2 = names[4];
  const fs::path path = place.base / "QV.INI";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));

  // An unlikely default, so that an absent key can be told from an empty value.
  const std::string missing = "\x7f<missing>";
  qv::PlatformPrivateProfileRead(section, key, missing, "QV.INI");
  // Must be read before the write, as the later comparison needs the old state.
  const std::string other = qv::PlatformPrivateProfileRead(section2, key2, missing, "QV.INI");
  const bool written = qv::PlatformPrivateProfileWrite(section, key, value, "QV.INI");
  // Equal flags mean disagreement: a write that succeeded though it should be refused, or one that
  // failed though it should not.
  if (written == Refused(section, key, value)) {
    std::fprintf(stderr, "write %s\n", written ? "not refused" : "failed");
    std::abort();
  }
  if (written) {
    const std::string back = qv::PlatformPrivateProfileRead(section, key, missing, "QV.INI");
    if (back != AsRead(value)) {
      std::fprintf(stderr, "wrote [%s] %s=%s, read %s\n", section.c_str(), key.c_str(), value.c_str(), back.c_str());
      std::abort();
    }
    // When both pairs name one entry, the write is meant to change it, so the comparison below is
    // skipped.
    const bool same = qv::UpperAscii(qv::Trim(section)) == qv::UpperAscii(qv::Trim(section2)) &&
                      qv::UpperAscii(qv::Trim(key)) == qv::UpperAscii(qv::Trim(key2));
    if (!same && qv::PlatformPrivateProfileRead(section2, key2, missing, "QV.INI") != other) {
      std::fprintf(stderr, "writing [%s] %s changed [%s] %s\n", section.c_str(), key.c_str(), section2.c_str(),
                   key2.c_str());
      std::abort();
    }
    qv::PlatformPrivateProfileWrite(section, key, std::nullopt, "QV.INI");
  }
  std::error_code error;
  fs::remove(path, error);
  return 0;
}
