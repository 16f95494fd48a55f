/*
 * Decrypts one member at a time and checks its authentication code. Open derives the keys and
 * resets the stream, Decrypt takes the data in order in pieces of any size, and Authentic closes
 * the calculation, so it is called once, after the last piece. A library failure during decryption
 * is only noted in failed_ and comes out as a false answer from Authentic.
 */
#include "pack/winzip_aes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>

namespace qv {

namespace {

constexpr int kIterations = 1000;
constexpr size_t kBlockSize = 16;

}  // namespace

// Keeps the OpenSSL types out of the header. The pointers are owned by WinzipAes and stay null
// until Open fills them; the OpenSSL free functions accept null.
struct WinzipAes::Contexts {
  EVP_CIPHER_CTX* cipher = nullptr;
  EVP_MAC* macKind = nullptr;
  EVP_MAC_CTX* mac = nullptr;
};

size_t WinzipAesSaltSize(uint8_t strength) {
  switch (strength) {
    case 1: return 8;
    case 2: return 12;
    case 3: return 16;
    default: return 0;
  }
}

WinzipAes::WinzipAes() : contexts_(new Contexts) {}

WinzipAes::~WinzipAes() {
  EVP_MAC_CTX_free(contexts_->mac);
  EVP_MAC_free(contexts_->macKind);
  EVP_CIPHER_CTX_free(contexts_->cipher);
  delete contexts_;
  ClearSecret(keystream_, sizeof keystream_);
}

bool WinzipAes::Open(const SecretText& password, uint8_t strength, const uint8_t* salt, const uint8_t* verifier) {
  const size_t saltSize = WinzipAesSaltSize(strength);
  if (saltSize == 0) return false;
  const size_t keySize = saltSize * 2;  // 16, 24 or 32 bytes
  // ECB supplies the bare block cipher, since Refill builds the counter blocks itself: OpenSSL's
  // own counter mode counts with the high byte first.
  const EVP_CIPHER* cipher = keySize == 16 ? EVP_aes_128_ecb() : keySize == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  // Holds the cipher key, the HMAC key and the verifier in that order. Strength 3 uses bytes 0-31,
  // 32-63 and 64-65; strength 1 uses 34 bytes in all.
  uint8_t derived[2 * 32 + kWinzipAesVerifierSize];
  const size_t derivedSize = 2 * keySize + kWinzipAesVerifierSize;
  // Two bytes can match by chance, about once in 65536 wrong passwords, so only Authentic confirms
  // the data.
  bool opened =
      PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                             kIterations, static_cast<int>(derivedSize), derived) == 1 &&
      CRYPTO_memcmp(derived + 2 * keySize, verifier, kWinzipAesVerifierSize) == 0;
  if (opened) {
    if (contexts_->cipher == nullptr) contexts_->cipher = EVP_CIPHER_CTX_new();
    if (contexts_->macKind == nullptr) contexts_->macKind = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX_free(contexts_->mac);
    contexts_->mac = contexts_->macKind != nullptr ? EVP_MAC_CTX_new(contexts_->macKind) : nullptr;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    opened = contexts_->cipher != nullptr && contexts_->mac != nullptr &&
             EVP_EncryptInit_ex(contexts_->cipher, cipher, nullptr, derived, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(contexts_->cipher, 0) == 1 &&
             EVP_MAC_init(contexts_->mac, derived + keySize, keySize, params) == 1;
  }
  ClearSecret(derived, sizeof derived);
  // Marking the keystream as used up makes the first Decrypt call Refill, whose first block then
  // has counter 1.
  used_ = sizeof keystream_;
  counter_ = 0;
  failed_ = false;
  return opened;
}

void WinzipAes::Decrypt(uint8_t* data, size_t size) {
  // Comes before the XOR, which overwrites the encrypted bytes that the code covers.
  if (EVP_MAC_update(contexts_->mac, data, size) != 1) failed_ = true;
  while (size > 0) {
    // A first call with 5000 bytes uses 4096 and then 904 of the next keystream; the following
    // call goes on at 904.
    if (used_ == sizeof keystream_) Refill();
    const size_t n = std::min(size, sizeof keystream_ - used_);
    const uint8_t* key = keystream_ + used_;
    for (size_t i = 0; i < n; ++i) data[i] ^= key[i];
    data += n;
    size -= n;
    used_ += n;
  }
}

// A run of counter blocks encrypted in one call: the library's fast path
// does many blocks at once.
void WinzipAes::Refill() {
  for (size_t at = 0; at < sizeof keystream_; at += kBlockSize) {
    uint64_t n = ++counter_;
    for (size_t b = 0; b < kBlockSize; ++b) {
      // Low byte first: counter 258 is stored as 2, 1 and fourteen zeros.
      keystream_[at + b] = static_cast<uint8_t>(n);
      n >>= 8;
    }
  }
  int made = 0;
  if (EVP_EncryptUpdate(contexts_->cipher, keystream_, &made, keystream_, static_cast<int>(sizeof keystream_)) != 1 ||
      made != static_cast<int>(sizeof keystream_)) {
    failed_ = true;
  }
  used_ = 0;
}

bool WinzipAes::Authentic(const uint8_t* storedCode) {
  uint8_t code[EVP_MAX_MD_SIZE];
  size_t made = 0;
  // HMAC-SHA1 makes 20 bytes, of which the first 10 are compared.
  const bool done = EVP_MAC_final(contexts_->mac, code, &made, sizeof code) == 1 && made >= kWinzipAesCodeSize;
  const bool matches = done && !failed_ && CRYPTO_memcmp(code, storedCode, kWinzipAesCodeSize) == 0;
  ClearSecret(code, sizeof code);
  return matches;
}

}  // namespace qv
