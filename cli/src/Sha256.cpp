/*
 * Wraps an OpenSSL EVP SHA-256 context fed in pieces. A failed OpenSSL call clears ok_, after
 * which Update does nothing and HexDigest returns an empty string. HexDigest finalises the
 * context, so a hash gives its digest once.
 */
#include "Sha256.h"

#include <array>

#include <openssl/evp.h>

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::Update(const void* data, size_t size) {
  if (ok_ && size > 0) ok_ = EVP_DigestUpdate(context_, data, size) == 1;
}

std::string Sha256::HexDigest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_, digest.data(), &length) != 1) return {};
  // The context is finalised, so later Update and HexDigest calls do nothing and return nothing.
  ok_ = false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

std::string Sha256::OfPixels(std::span<const uint16_t> pixels) {
  Sha256 hash;
  // Serialise in blocks so a large frame needs no second full-size copy.
  std::array<uint8_t, 8192> block{};
  size_t used = 0;
  for (const uint16_t pixel : pixels) {
    // Low byte first: the pixel 0x1234 becomes the bytes 34 12.
    block[used++] = static_cast<uint8_t>(pixel & 0xFF);
    block[used++] = static_cast<uint8_t>(pixel >> 8);
    if (used == block.size()) {
      hash.Update(block.data(), used);
      used = 0;
    }
  }
  // Hashes the last, partly filled block. For an empty span `used` is 0, Update skips, and the
  // result is the hash of no input.
  hash.Update(block.data(), used);
  return hash.HexDigest();
}
