// A password held in one fixed buffer that is never copied and is cleared
// when it is dropped, so that it outlives neither its use nor the process's
// core dumps by accident.
#pragma once

#include <cstddef>

namespace qv {

// Overwrites size bytes at data in a way the compiler may not leave out.
void ClearSecret(void* data, size_t size);

class SecretText {
 public:
  static constexpr size_t kCapacity = 255;  // a console line
  SecretText() = default;
  ~SecretText() { Clear(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const char* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // False (the byte dropped) when full.
  bool Append(char c);
  // A copy of other's bytes (both stay in fixed buffers).
  void Assign(const SecretText& other);
  // Drops the last byte, if any.
  void DropLast();
  void Clear();

 private:
  char bytes_[kCapacity] = {};
  size_t size_ = 0;
};

}  // namespace qv
