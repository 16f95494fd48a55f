// The traditional PKWARE encryption ("ZipCrypto"): three 32-bit keys
// stirred with the password, then with each plain byte. It is weak (known
// plaintext breaks it) and is read here only because most makers write it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/secret_text.h"

namespace qv {

inline constexpr size_t kZipCryptoHeaderSize = 12;

class ZipCrypto {
 public:
  ZipCrypto() = default;
  ~ZipCrypto();
  ZipCrypto(const ZipCrypto&) = delete;
  ZipCrypto& operator=(const ZipCrypto&) = delete;

  // Keys from the password, then the member's 12-byte header decrypted:
  // true when its last byte is check (the high byte of the CRC-32, or of
  // the DOS time for a member with a data descriptor). One wrong password
  // in 256 passes; the CRC-32 of the output catches it.
  bool Open(const SecretText& password, const uint8_t* header, uint8_t check);
  void Decrypt(uint8_t* data, size_t size);

 private:
  void Update(uint8_t plain);
  uint32_t keys_[3] = {};
};

}  // namespace qv
