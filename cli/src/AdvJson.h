#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "AdvFile.h"

// The JSON forms of the reader's records, shared by the `info` and `frame`
// commands. File texts pass through JsonText, so any byte is printable.
class AdvJson {
 public:
  static nlohmann::ordered_json Result(const AdvResult& result);
  static nlohmann::ordered_json Stream(const AdvStream& stream);
  static nlohmann::ordered_json Layout(const AdvLayout& layout);
  static const char* CompressionName(const AdvLayout& layout);
  // [["KEY", "VALUE"], ...] in key order; a repeated key shows the map's value each time.
  static nlohmann::ordered_json Tags(const libtavrinfile::AdvTagList& tags);
  static nlohmann::ordered_json StatusTags(const std::vector<AdvStatusTag>& tags);
  static nlohmann::ordered_json Index(const std::vector<AdvIndexEntry>& entries);
  static nlohmann::ordered_json StatusEntries(const AdvFrame& frame, const std::vector<AdvStatusTag>& tags);
  // An ADV timestamp (nanoseconds since 2010-01-01 00:00:00 UTC) as
  // "2026-03-14T21:37:05.120Z", milliseconds truncated; every timestamp
  // has its date (1717 to 2302).
  static nlohmann::ordered_json UtcTime(int64_t timestamp);
};
