#include "platform/secret_text.h"

#include <string.h>

namespace qv {

void ClearSecret(void* data, size_t size) { explicit_bzero(data, size); }

bool SecretText::Append(char c) {
  if (size_ == kCapacity) return false;
  bytes_[size_++] = c;
  return true;
}

void SecretText::Assign(const SecretText& other) {
  if (&other == this) return;
  Clear();
  memcpy(bytes_, other.bytes_, other.size_);
  size_ = other.size_;
}

void SecretText::DropLast() {
  if (size_ == 0) return;
  bytes_[--size_] = 0;
}

void SecretText::Clear() {
  ClearSecret(bytes_, sizeof bytes_);
  size_ = 0;
}

}  // namespace qv
