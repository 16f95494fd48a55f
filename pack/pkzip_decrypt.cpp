/*
 * Works out from a header how a member is encrypted, opens it with the archive's password and
 * decrypts its data on the way to the decoder. ReadPkzipCipher fills the PkzipCipher that Open
 * uses to size the encryption header and trailer; Open then fixes begin_ and end_, and Read stops
 * at end_. Both ciphers carry state from byte to byte, so the data must be read once and in order
 * from begin_, and Finish comes last.
 */
#include "pack/pkzip_decrypt.h"

#include <algorithm>

#include "pack/buffered_stream.h"
#include "pack/pkzip_central.h"
#include "pack/pkzip_password.h"

namespace qv {

namespace {

constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr size_t kAesBlockSize = 7;
constexpr size_t kMaxHeaderSize = 16 + kWinzipAesVerifierSize;  // a 256-bit key's salt and the verifier

}  // namespace

bool ReadPkzipCipher(uint16_t flags, uint16_t& method, uint32_t crc, uint32_t dosDateTime, const std::string& extra,
                     PkzipCipher& cipher) {
  cipher = PkzipCipher{};
  if (!(flags & kPkzipFlagEncrypted)) return true;
  if (flags & kFlagStrongEncryption) return false;
  if (method != kPkzipAesMethod) {
    // The check byte is the CRC-32's high byte, 0x12 for 0x12345678, or with a data descriptor the
    // high byte of the DOS time in the low half: 0x8C for 0x5A218C40.
    cipher.kind = PkzipCipherKind::ZipCrypto;
    // Sizes and CRC-32 after the data were not known when the header was
    // encrypted: the time stands in for the CRC-32.
    cipher.check = static_cast<uint8_t>((flags & kPkzipFlagDataDescriptor) ? (dosDateTime >> 8) : (crc >> 24));
    return true;
  }
  std::string block;
  if (!FindExtraBlock(extra, kPkzipAesExtraId, block) || block.size() < kAesBlockSize || block[2] != 'A' ||
      block[3] != 'E') {
    return false;
  }
  cipher.kind = PkzipCipherKind::Aes;
  cipher.aesVersion = static_cast<uint16_t>(PkzipLe(block, 0, 2));
  cipher.aesStrength = static_cast<uint8_t>(block[4]);
  // Replaced before the last test, so the caller gets the real method even when that test gives
  // false.
  method = static_cast<uint16_t>(PkzipLe(block, 5, 2));
  return WinzipAesSaltSize(cipher.aesStrength) != 0 && (cipher.aesVersion == 1 || cipher.aesVersion == 2);
}

bool PkzipDecryptor::Try(const SecretText& password, const uint8_t* header) {
  if (cipher_.kind == PkzipCipherKind::ZipCrypto) return zipCrypto_.Open(password, header, cipher_.check);
  const size_t saltSize = WinzipAesSaltSize(cipher_.aesStrength);
  return aes_.Open(password, cipher_.aesStrength, header, header + saltSize);
}

PkzipDecryptor::Opened PkzipDecryptor::Open(BufferedStream& stream, const PkzipCipher& cipher, int64_t dataOffset,
                                            int64_t compressedSize, ArchivePassword& password,
                                            const std::string& member, PkzipDecryptorPtr& decryptor) {
  auto opening = std::make_unique<PkzipDecryptor>();
  opening->cipher_ = cipher;
  const bool aes = cipher.kind == PkzipCipherKind::Aes;
  const size_t headerSize = aes ? WinzipAesSaltSize(cipher.aesStrength) + kWinzipAesVerifierSize : kZipCryptoHeaderSize;
  const size_t trailerSize = aes ? kWinzipAesCodeSize : 0;
  // With a 256-bit key this asks for 16 + 2 + 10 = 28 bytes; it also ensures that end_ is not
  // before begin_.
  if (compressedSize < static_cast<int64_t>(headerSize + trailerSize)) return Opened::Damaged;
  uint8_t header[kMaxHeaderSize];
  if (!stream.Seek(dataOffset) && stream.status != 0) return Opened::Unreadable;
  const uint16_t got = stream.Read(header, static_cast<uint16_t>(headerSize));
  if (stream.status != 0) return Opened::Unreadable;
  if (got != headerSize) return Opened::Damaged;
  opening->begin_ = dataOffset + static_cast<int64_t>(headerSize);
  opening->end_ = dataOffset + compressedSize - static_cast<int64_t>(trailerSize);
  // The header bytes are read once and serve each answer, so the stream stays at begin_ however
  // often the password is asked.
  for (const SecretText* answer = password.First(); answer != nullptr; answer = password.Again(member)) {
    if (opening->Try(*answer, header)) {
      decryptor = std::move(opening);
      return Opened::Yes;
    }
  }
  return password.Given() ? Opened::WrongPassword : Opened::NoPassword;
}

uint16_t PkzipDecryptor::Read(BufferedStream& stream, void* buffer, uint16_t count) {
  const int64_t left = end_ - stream.position;
  if (left <= 0) return 0;
  // Cut at end_, so that the authentication code or the next header is not decrypted as data: 10
  // bytes before end_, a request for 512 becomes 10.
  if (left < count) count = static_cast<uint16_t>(left);
  const uint16_t got = stream.Read(buffer, count);
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (cipher_.kind == PkzipCipherKind::ZipCrypto) {
    zipCrypto_.Decrypt(bytes, got);
  } else {
    aes_.Decrypt(bytes, got);
  }
  return got;
}

bool PkzipDecryptor::Finish(BufferedStream& stream, uint8_t* scratch, uint16_t scratchSize) {
  if (!IsAes()) return true;
  // The code covers all of the encrypted data, also what the decoder did not
  // need.
  while (stream.position < end_) {
    // Nothing read before end_ means the file ended or the read failed; without this exit the loop
    // would not end.
    if (Read(stream, scratch, scratchSize) == 0) return false;
  }
  if (stream.position != end_) return false;
  uint8_t code[kWinzipAesCodeSize];
  if (stream.Read(code, sizeof code) != sizeof code) return false;
  return aes_.Authentic(code);
}

uint16_t ReadMemberBytes(BufferedStream& stream, PkzipDecryptor* decryptor, void* buffer, uint16_t count) {
  return decryptor != nullptr ? decryptor->Read(stream, buffer, count) : stream.Read(buffer, count);
}

}  // namespace qv
