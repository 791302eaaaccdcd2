#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Lays out one JSON document for people and scripts alike: the members of the
// top-level object one per line, the elements of a top-level list of objects
// or lists one per line, everything else compact with a space after ':' and
// ','. Strings that are not valid UTF-8 are replaced, never thrown on.
class JsonWriter {
 public:
  static std::string Format(const nlohmann::ordered_json& document);

 private:
  static void AppendCompact(const nlohmann::ordered_json& value, std::string& out);
  static void AppendMember(const nlohmann::ordered_json& value, std::string& out);
  static void AppendScalar(const nlohmann::ordered_json& value, std::string& out);
};
