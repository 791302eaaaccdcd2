/*
 * Turns the reader's records into nlohmann ordered_json values for the `info` and `frame`
 * commands; ordered_json keeps keys in the order they are set, so each object prints its fields in
 * the order written below. Layout nests the output of Tags, and StatusEntries joins a frame's
 * entries to the file's status tag list by index. Every text taken from the file goes through
 * JsonText::FromFileText before it enters the JSON.
 */
#include "AdvJson.h"

#include <cstdio>

#include "JsonText.h"
#include "UtcTime.h"

using libtavrinfile::AdvTag;
using libtavrinfile::AdvTagList;
using nlohmann::ordered_json;

ordered_json AdvJson::Result(const AdvResult& result) {
  ordered_json json = ordered_json::object();
  // Both the numeric code and its message text are given, so a reader of the JSON need not know
  // the codes.
  json["code"] = result.code();
  json["message"] = result.Message();
  return json;
}

ordered_json AdvJson::Stream(const AdvStream& stream) {
  ordered_json json = ordered_json::object();
  json["frame_count"] = stream.frameCount;
  json["value1"] = stream.value1;
  json["value2"] = stream.value2;
  return json;
}

// The flags are tested in this order, so a layout with both flags set reports LAGARITH16, and one
// with neither reports UNCOMPRESSED.
const char* AdvJson::CompressionName(const AdvLayout& layout) {
  if (layout.lagarith16) return "LAGARITH16";
  if (layout.quickLz) return "QUICKLZ";
  return "UNCOMPRESSED";
}

ordered_json AdvJson::Layout(const AdvLayout& layout) {
  ordered_json regions = ordered_json::array();
  for (const AdvRegion& region : layout.regions) {
    // Each region becomes a bare four-number array in the order top, left, width, height, not an
    // object with named keys.
    regions.push_back({region.top, region.left, region.width, region.height});
  }
  ordered_json json = ordered_json::object();
  json["id"] = layout.id;
  json["byte"] = layout.layoutByte;
  json["data_bits"] = layout.dataBits;
  json["compression"] = CompressionName(layout);
  json["regions"] = std::move(regions);
  json["tags"] = Tags(layout.tags);
  return json;
}

ordered_json AdvJson::Tags(const AdvTagList& tags) {
  ordered_json json = ordered_json::array();
  // Every entry as the file holds it: a repeated key shows each of its values.
  for (const AdvTag& tag : tags) {
    json.push_back({JsonText::FromFileText(tag.key), JsonText::FromFileText(tag.value)});
  }
  return json;
}

ordered_json AdvJson::StatusTags(const std::vector<AdvStatusTag>& tags) {
  ordered_json json = ordered_json::array();
  for (const AdvStatusTag& tag : tags) {
    ordered_json entry = ordered_json::object();
    entry["name"] = JsonText::FromFileText(tag.name);
    entry["type"] = tag.type;
    json.push_back(std::move(entry));
  }
  return json;
}

ordered_json AdvJson::Index(const std::vector<AdvIndexEntry>& entries) {
  ordered_json json = ordered_json::array();
  for (const AdvIndexEntry& entry : entries) {
    ordered_json item = ordered_json::object();
    item["elapsed"] = entry.elapsed;
    item["offset"] = entry.frameOffset;
    item["byte_count"] = entry.byteCount;
    json.push_back(std::move(item));
  }
  return json;
}

ordered_json AdvJson::StatusEntries(const AdvFrame& frame, const std::vector<AdvStatusTag>& tags) {
  ordered_json json = ordered_json::array();
  for (const AdvStatusEntry& entry : frame.statusEntries) {
    // A frame that was read has only entries whose tag index is in the list;
    // the guard keeps a damaged frame from indexing past it.
    const std::string name = entry.tagIndex < tags.size() ? tags[entry.tagIndex].name : std::string();
    ordered_json item = ordered_json::object();
    // The raw index is printed even when it falls outside the list and the name is left empty.
    item["tag"] = entry.tagIndex;
    item["name"] = JsonText::FromFileText(name);
    item["type"] = entry.type;
    // The value text is asked of the frame by tag index, not read from the entry.
    item["text"] = JsonText::FromFileText(frame.StatusValueText(entry.tagIndex));
    json.push_back(std::move(item));
  }
  return json;
}

ordered_json AdvJson::UtcTime(int64_t timestamp) {
  // Three fraction digits, cut off rather than rounded: a time 120.9 ms past the second prints
  // ".120", and the appended "Z" marks it as UTC.
  return libtavrinbase::UtcTime(timestamp).Iso(3, libtavrinbase::UtcTime::Fraction::kTruncated) + "Z";
}
