#pragma once

#include <cstddef>
#include <string>

// What the user typed, quoted for a message: cut after `limit` characters,
// so that a refusal stays one readable line whatever was given.
class InputEcho {
 public:
  static constexpr size_t kDefaultLimit = 40;

  // "text", or "first characters..." (N characters) when longer than `limit`.
  static std::string Quoted(const std::string& text, size_t limit = kDefaultLimit);
};
