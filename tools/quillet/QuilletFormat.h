// The stored format of an encrypted configuration file, shared by the
// reference decrypt component and kyvora-config:
//
//   offset 0   4 bytes   magic "QLCF"
//   offset 4   1 byte    format version (1)
//   offset 5  12 bytes   nonce (random per file)
//   offset 17  n bytes   ciphertext (AES-256-GCM, n = plain text length)
//   then      16 bytes   authentication tag
//
// The 17 header bytes are authenticated as additional data, so a changed
// byte anywhere, or a wrong key, is refused. The key file holds the 32-byte
// key as 64 hex digits (blanks and line ends around them are allowed).
#ifndef QUILLET_FORMAT_H
#define QUILLET_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kHeaderSize = 4 + 1 + kNonceSize;
constexpr uint8_t kVersion = 1;
// Largest file either side accepts (plain text lengths are 32-bit).
constexpr size_t kMaxFileSize = 64u * 1024u * 1024u;

using Key = std::array<uint8_t, kKeySize>;

// Reads a whole regular file of at most maxSize bytes.
bool ReadFile(const std::string& path, std::vector<uint8_t>& data, size_t maxSize, std::string& err);
// Writes data to path (created with the given mode, replaced when present).
bool WriteFile(const std::string& path, const uint8_t* data, size_t size, unsigned mode, std::string& err);

bool ParseKey(const std::vector<uint8_t>& text, Key& key, std::string& err);
bool ReadKeyFile(const std::string& path, Key& key, std::string& err);
bool GenerateKey(Key& key, std::string& err);
std::string KeyToHex(const Key& key);

bool Encrypt(const uint8_t* plain, size_t size, const Key& key, std::vector<uint8_t>& out, std::string& err);
// Refuses anything that is not an intact file of this format under key.
bool Decrypt(const uint8_t* in, size_t size, const Key& key, std::vector<uint8_t>& plain, std::string& err);

// Overwrites memory that held a key or plain text.
void Wipe(void* p, size_t n);

}  // namespace quillet

#endif
