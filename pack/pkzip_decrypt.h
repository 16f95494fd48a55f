// Encrypted PKZIP members: what their headers say of the encryption, and the
// decrypting layer between the archive's stream and the member's decoder.
// The decoder reads the member's bytes through ReadMemberBytes whether or
// not they are encrypted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pack/winzip_aes.h"
#include "pack/zip_crypto.h"

namespace qv {

class BufferedStream;
class ArchivePassword;

inline constexpr uint16_t kPkzipAesMethod = 99;       // the real method is in the 0x9901 block
inline constexpr uint16_t kPkzipAesExtraId = 0x9901;  // WinZip's AES block
inline constexpr uint16_t kPkzipFlagEncrypted = 0x0001;
inline constexpr uint16_t kPkzipFlagDataDescriptor = 0x0008;

enum class PkzipCipherKind : uint8_t { None, ZipCrypto, Aes };

// A member's encryption as its header gives it.
struct PkzipCipher {
  PkzipCipherKind kind = PkzipCipherKind::None;
  uint8_t check = 0;        // ZipCrypto: what the header's last byte must be
  uint8_t aesStrength = 0;  // 1, 2, 3: 128-, 192-, 256-bit keys
  uint16_t aesVersion = 0;  // 1: AE-1, the CRC-32 kept; 2: AE-2, no CRC-32
};

// The encryption of a member from its flags, CRC-32, DOS time and date and
// extra field; method 99 becomes the real method. False for an encryption
// not read here (PKWARE's strong encryption, an AES block missing or of an
// unknown strength).
bool ReadPkzipCipher(uint16_t flags, uint16_t& method, uint32_t crc, uint32_t dosDateTime, const std::string& extra,
                     PkzipCipher& cipher);

class PkzipDecryptor;
using PkzipDecryptorPtr = std::unique_ptr<PkzipDecryptor>;

// An opened member: where its encrypted data lies and the keys that read it.
class PkzipDecryptor {
 public:
  enum class Opened { Yes, NoPassword, WrongPassword, Damaged, Unreadable };

  // Reads the member's encryption header at dataOffset and tries the
  // archive's password on it (asking again, naming member, while the
  // terminal gives other answers). Yes leaves decryptor set and the stream
  // at the member's encrypted data; Damaged: the member is too short to be
  // encrypted; Unreadable leaves the stream's status (the failure shown).
  static Opened Open(BufferedStream& stream, const PkzipCipher& cipher, int64_t dataOffset, int64_t compressedSize,
                     ArchivePassword& password, const std::string& member, PkzipDecryptorPtr& decryptor);

  // Up to count decrypted bytes from the stream's position, never past the
  // encrypted data.
  uint16_t Read(BufferedStream& stream, void* buffer, uint16_t count);
  // Reads what the decoder left of the encrypted data and the
  // authentication code after it: false when the code does not match (AES;
  // ZipCrypto has none) or cannot be read.
  bool Finish(BufferedStream& stream, uint8_t* scratch, uint16_t scratchSize);
  // ZipCrypto and AE-1 keep the CRC-32 of the output; AE-2 stores 0.
  bool KeepsCrc() const { return cipher_.kind == PkzipCipherKind::ZipCrypto || cipher_.aesVersion == 1; }
  bool IsAes() const { return cipher_.kind == PkzipCipherKind::Aes; }
  int64_t DataBegin() const { return begin_; }

 private:
  bool Try(const SecretText& password, const uint8_t* header);

  PkzipCipher cipher_;
  int64_t begin_ = 0;  // of the encrypted data (after the header, salt and verifier)
  int64_t end_ = 0;    // before the authentication code
  ZipCrypto zipCrypto_;
  WinzipAes aes_;
};

// The member's stored bytes from the stream's position: decrypted through
// decryptor when it has one.
uint16_t ReadMemberBytes(BufferedStream& stream, PkzipDecryptor* decryptor, void* buffer, uint16_t count);

}  // namespace qv
