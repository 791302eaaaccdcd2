/*
 * Format lays out only the top level: a non-empty object gets one member per line, each value
 * going to AppendMember. Anything else, or an empty object, goes whole to AppendCompact.
 * AppendMember breaks only arrays whose first element is a container. AppendCompact recurses, and
 * AppendScalar prints the keys and the leaf values.
 */
#include "JsonWriter.h"

using nlohmann::ordered_json;

std::string JsonWriter::Format(const ordered_json& document) {
  std::string out;
  if (!document.is_object() || document.empty()) {
    AppendCompact(document, out);
  } else {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : document.items()) {
      if (!first) out += ",\n ";
      first = false;
      AppendScalar(ordered_json(key), out);
      out += ": ";
      AppendMember(value, out);
    }
    out.push_back('}');
  }
  out.push_back('\n');
  return out;
}

void JsonWriter::AppendMember(const ordered_json& value, std::string& out) {
  // Only the first element is tested: [1, {"a": 2}] stays on one line, while [{"a": 2}, 1] is
  // broken.
  const bool listOfContainers =
      value.is_array() && !value.empty() && (value.front().is_object() || value.front().is_array());
  if (!listOfContainers) {
    AppendCompact(value, out);
    return;
  }
  out += "[\n  ";
  bool first = true;
  for (const ordered_json& element : value) {
    if (!first) out += ",\n  ";
    first = false;
    AppendCompact(element, out);
  }
  out.push_back(']');
}

void JsonWriter::AppendCompact(const ordered_json& value, std::string& out) {
  if (value.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      AppendScalar(ordered_json(key), out);
      out += ": ";
      AppendCompact(member, out);
    }
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const ordered_json& element : value) {
      if (!first) out += ", ";
      first = false;
      AppendCompact(element, out);
    }
    out.push_back(']');
  } else {
    AppendScalar(value, out);
  }
}

void JsonWriter::AppendScalar(const ordered_json& value, std::string& out) {
  // An indent of -1 gives compact text. Invalid UTF-8 in a string is replaced rather than raising
  // an exception.
  out += value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
