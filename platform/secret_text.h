// A password in one fixed buffer: no growing container leaves copies of it
// behind, and it is cleared when dropped.
#pragma once

#include <cstddef>

#include "platform/ascii_text.h"

namespace qv {

// Overwrites size bytes at data in a way the compiler may not leave out.
void ClearSecret(void* data, size_t size);

class SecretText {
 public:
  static constexpr size_t kCapacity = kShortStringMax;  // a console line
  SecretText() = default;
  ~SecretText() { Clear(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const char* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bytes past the capacity are dropped, as a console line's are.
  void Append(char c);
  // Drops the last byte, if any.
  void DropLast();
  void Clear();

 private:
  char bytes_[kCapacity] = {};
  size_t size_ = 0;
};

}  // namespace qv
