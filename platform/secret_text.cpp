/*
 * Fills, trims and wipes the fixed buffer; size_ counts the bytes in use and never goes above
 * kCapacity.
 */
#include "platform/secret_text.h"

#include <string.h>

namespace qv {

void ClearSecret(void* data, size_t size) { explicit_bzero(data, size); }

void SecretText::Append(char c) {
  if (size_ < kCapacity) bytes_[size_++] = c;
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
