// Reads and writes arbitrary bytes as the registry's .reg file. The input is
// "key \1 name \1 value \1 key2 \1 name2" NUL file-bytes (without a NUL,
// all of it is the file and the names are fixed). A write that is not
// refused must read back as written, and leave another value as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "platform/ascii_text.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace {

// Ties the scratch folder to the life of the static instance, so normal exit removes it;
// std::abort in Fail skips that and leaves the folder on disk.
struct Place {
  fs::path base;
  ~Place() {
    std::error_code error;
    fs::remove_all(base, error);
  }
};

Place& Setup() {
  static Place place;
  // Runs once, on the first input, so QVZIP_HOME is set before any registry call is made.
  static bool ready = [] {
    place.base = fuzzscratch::ScratchPath("qvzip-registry-fuzz-");
    fs::create_directories(place.base);
    setenv("QVZIP_HOME", place.base.c_str(), 1);
    return true;
  }();
  (void)ready;
  return place;
}

// Brings a key to the form in which two spellings count as one: "Software\Quorvane\" and
// "SOFTWARE\QUORVANE" compare equal. A key of backslashes alone becomes empty. Blanks are not
// trimmed.
std::string KeyOf(std::string key) {
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return qv::UpperAscii(key);
}

// The one ground on which a write is expected to be refused, in key, name or value alike.
bool HasBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Prints before aborting, as the abort is what makes the fuzzer report the input.
[[noreturn]] void Fail(const char* what, const std::string& key, const std::string& name) {
  std::fprintf(stderr, "%s: key %s value %s\n", what, key.c_str(), name.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Place& place = Setup();
  using qv::RegistryRoot;
  std::string input(reinterpret_cast<const char*>(data), size);
  // By default the second key equals the first but its value name is empty, so a neighbour within
  // the same key is watched.
  std::vector<std::string> names{"SOFTWARE\\QUORVANE", "QUORVANE", "C:\\CFG\\QV.INI", "SOFTWARE\\QUORVANE", ""};
  std::string file = input;
  size_t nul = input.find('\0');
  if (nul != std::string::npos) {
    std::vector<std::string> given = fuzzscratch::Split(input.substr(0, nul), '\1');
    for (size_t i = 0; i < given.size() && i < names.size(); ++i) names[i] = given[i];
    file = input.substr(nul + 1);
  }
  const std::string& key = names[0];
  const std::string& name = names[1];
  const std::string& value = names[2];
  const std::string& key2 = names[3];
  const std::string& name2 = names[4];
  const fs::path path = place.base / "registry.reg";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));

  std::string read;
  qv::PlatformRegistryKeyExists(RegistryRoot::LocalMachine, key);
  // Results are ignored here: these two calls just run the parser over the arbitrary file bytes
  // before anything is written.
  qv::PlatformRegistryRead(RegistryRoot::LocalMachine, key, name, read);
  std::string other;
  // Presence is kept as well as text, so a neighbour that appears or vanishes is noticed, not just
  // one that changes.
  const bool hadOther = qv::PlatformRegistryRead(RegistryRoot::CurrentUser, key2, name2, other);
  const bool written = qv::PlatformRegistryWrite(RegistryRoot::CurrentUser, key, name, value);
  // The flags must differ: a line break means refusal, its absence means success. Equal flags are
  // a failure either way.
  if (written == (HasBreak(key) || HasBreak(name) || HasBreak(value))) Fail("write refused or not", key, name);
  if (written) {
    // The comparison is exact, with no allowance for trimming or case.
    if (!qv::PlatformRegistryRead(RegistryRoot::CurrentUser, key, name, read) || read != value) {
      Fail("written value reads back otherwise", key, name);
    }
    if (!qv::PlatformRegistryKeyExists(RegistryRoot::CurrentUser, key)) Fail("written key missing", key, name);
    // If both pairs name the same value, its change is expected and the neighbour check is
    // skipped.
    const bool same = KeyOf(key) == KeyOf(key2) && qv::UpperAscii(name) == qv::UpperAscii(name2);
    std::string now;
    if (!same && (qv::PlatformRegistryRead(RegistryRoot::CurrentUser, key2, name2, now) != hadOther || now != other)) {
      Fail("a write changed another value", key2, name2);
    }
  }
  // Runs even after a refused write. A key with a line break is not tried, and a refused creation
  // is accepted; only a creation reported as done must be visible afterwards.
  if (!HasBreak(key2) && qv::PlatformRegistryCreateKey(RegistryRoot::ClassesRoot, key2) &&
      !qv::PlatformRegistryKeyExists(RegistryRoot::ClassesRoot, key2)) {
    Fail("created key missing", key2, "");
  }
  std::error_code error;
  fs::remove(path, error);
  return 0;
}
