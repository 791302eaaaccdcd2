#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct evp_md_ctx_st;

// SHA-256 through OpenSSL's EVP interface, fed in pieces.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  virtual ~Sha256();

  void Update(const void* data, size_t size);
  // Lower-case hex of the digest; empty when OpenSSL failed. Ends the hash.
  std::string HexDigest();

  // Hash of 16-bit pixels serialised little-endian, independent of the host's byte order.
  static std::string OfPixels(std::span<const uint16_t> pixels);

 private:
  evp_md_ctx_st* context_ = nullptr;  // owned
  bool ok_ = false;
};
