#pragma once

#include <map>
#include <string>
#include <vector>

// Name/value text in file order. A key added twice is listed twice and both
// occurrences show the later value, as the map keeps the last one.
struct AdvTagList {
  std::vector<std::string> keys;
  std::map<std::string, std::string> values;

  void Add(const std::string& key, const std::string& value) {
    keys.push_back(key);
    values[key] = value;
  }
  const std::string& ValueOf(const std::string& key) const { return values.at(key); }
  void Clear() {
    keys.clear();
    values.clear();
  }
  size_t size() const { return keys.size(); }
};
