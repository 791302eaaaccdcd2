#pragma once

#include <cstdint>
#include <type_traits>

// Outcome of every ADV operation: an integer code with a fixed message text.
// Never to be dropped unread. A plain value, returned and copied as an int is;
// nothing derives from it.
class [[nodiscard]] AdvResult final {
 public:
  enum Code : int32_t {
    kSuccess = 0,
    kInvalidMagic = 1,
    kUnexpectedRsvd1 = 2,
    kInvalidStreamCount = 3,
    kUnexpectedStreamName = 4,
    kInvalidSectionCount = 5,
    kUnexpectedSectionName = 6,
    kInvalidLayoutCount = 7,
    kInvalidIndexStreamCount = 8,
    kInvalidStatusEntryIndex = 9,
    kIndexTablesMissing = 10,
    kOutOfMemory = 11,
    kUnknownCompression = 12,
    kWriteError = 13,
    // Codes past the historic table: rejections of damaged files and frames.
    kFrameIndexOutOfRange = 14,
    kInvalidFrameLayout = 15,
    kInvalidFrameData = 16,
    kUnexpectedEndOfFile = 17,
    // The user stopped the operation; nothing it would have changed was changed.
    kCancelled = 18,
  };

  AdvResult() = default;
  AdvResult(int32_t code) : code_(code) {}  // NOLINT: implicit on purpose, results are returned as codes

  int32_t code() const { return code_; }
  bool ok() const { return code_ == kSuccess; }
  const char* Message() const;

 private:
  int32_t code_ = kSuccess;
};

static_assert(std::is_trivially_copyable_v<AdvResult> && !std::is_polymorphic_v<AdvResult>);
