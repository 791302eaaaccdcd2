#pragma once

#include <optional>
#include <string>

// How to rebuild a missing index table: not at all, by the fast scan that
// skips each frame's pixel data, or by the slow scan of every byte.
enum class Recovery { kNone, kFast, kSlow };

// "fast" or "slow"; empty for any other text.
std::optional<Recovery> ParseRecovery(const std::string& text);
