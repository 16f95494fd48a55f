// WinZip's AES encryption (AE-1 and AE-2): keys from the password by
// PBKDF2-HMAC-SHA1, a 2-byte password verifier, AES in counter mode (a
// little-endian counter from 1) and HMAC-SHA1 over the encrypted data, of
// which the first 10 bytes close the member. OpenSSL's libcrypto does the
// cryptography.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/secret_text.h"

namespace qv {

inline constexpr size_t kWinzipAesVerifierSize = 2;
inline constexpr size_t kWinzipAesCodeSize = 10;

// Salt bytes for strength 1, 2, 3 (128-, 192-, 256-bit keys); 0 for any
// other strength, which no maker writes.
size_t WinzipAesSaltSize(uint8_t strength);

class WinzipAes {
 public:
  WinzipAes();
  ~WinzipAes();
  WinzipAes(const WinzipAes&) = delete;
  WinzipAes& operator=(const WinzipAes&) = delete;

  // Derives the keys from password and salt (WinzipAesSaltSize(strength)
  // bytes): true when they give verifier. False also when the library fails.
  bool Open(const SecretText& password, uint8_t strength, const uint8_t* salt, const uint8_t* verifier);
  // Adds the encrypted bytes to the authentication code, then decrypts them
  // in place.
  void Decrypt(uint8_t* data, size_t size);
  // Whether the code stored after the data is that of the bytes decrypted
  // (false also when the library failed on the way).
  bool Authentic(const uint8_t* storedCode);

 private:
  void Refill();
  struct Contexts;
  Contexts* contexts_;
  uint8_t keystream_[4096] = {};
  size_t used_ = sizeof keystream_;  // keystream bytes taken
  uint64_t counter_ = 0;             // of the last block made
  bool failed_ = false;              // a library call failed: nothing decrypted counts
};

}  // namespace qv
