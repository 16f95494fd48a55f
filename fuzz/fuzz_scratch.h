// What the fuzz drivers share: a scratch place for the files each input
// becomes, and the splitting of an input into its fields.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fuzzscratch {

// A fresh path named after prefix in a memory file system where there is
// one: writing every input to disk otherwise costs more than the run.
// Nothing is created; the caller makes the folder or file.
inline std::filesystem::path ScratchPath(const std::string& prefix) {
  std::error_code error;
  std::filesystem::path folder = "/dev/shm";
  if (!std::filesystem::is_directory(folder, error)) folder = std::filesystem::temp_directory_path();
  return folder / (prefix + std::to_string(std::random_device()()));
}

// "a\1b" split at '\1' => {"a", "b"}; an empty text gives one empty field.
inline std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace fuzzscratch
