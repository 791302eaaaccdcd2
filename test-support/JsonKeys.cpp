/*
 * Collects the keys of an ordered_json object, which keeps insertion order, so the list follows
 * the order they were written.
 */
#include "JsonKeys.h"

namespace tavrintest {

std::vector<std::string> KeysOf(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

}  // namespace tavrintest
