/*
 * Implements the classic ZIP stream cipher on three running keys. Open seeds them from the
 * password and deciphers the header, which leaves them ready for Decrypt to take the data in
 * order.
 */
#include "pack/zip_crypto.h"

#include <zlib.h>

namespace qv {

namespace {

uint32_t CrcStep(uint32_t crc, uint8_t byte) { return get_crc_table()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

}  // namespace

ZipCrypto::~ZipCrypto() { ClearSecret(keys_, sizeof keys_); }

void ZipCrypto::Update(uint8_t plain) {
  keys_[0] = CrcStep(keys_[0], plain);
  // Each key uses the one just updated, so the order matters; the arithmetic wraps at 32 bits.
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = CrcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

bool ZipCrypto::Open(const SecretText& password, const uint8_t* header, uint8_t check) {
  keys_[0] = 0x12345678;
  keys_[1] = 0x23456789;
  keys_[2] = 0x34567890;
  for (size_t i = 0; i < password.size(); ++i) Update(static_cast<uint8_t>(password.data()[i]));
  uint8_t plain[kZipCryptoHeaderSize];
  for (size_t i = 0; i < kZipCryptoHeaderSize; ++i) plain[i] = header[i];
  Decrypt(plain, sizeof plain);
  const bool matches = plain[kZipCryptoHeaderSize - 1] == check;
  ClearSecret(plain, sizeof plain);
  return matches;
}

void ZipCrypto::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // If the low 16 bits are 256, t is 258 and 258 * 259 = 66822, which gives the key byte 5.
    const uint32_t t = (keys_[2] | 2) & 0xFFFF;
    data[i] = static_cast<uint8_t>(data[i] ^ ((t * (t ^ 1)) >> 8));
    Update(data[i]);
  }
}

}  // namespace qv
