#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace libtavrinfile {

// One name/value entry of a tag list.
struct AdvTag {
  std::string key;
  std::string value;

  bool operator==(const AdvTag&) const = default;
};

// Name/value text as the file holds it: the entries in file order, a key
// that occurs twice listed twice with each of its own values, so that a copy
// writes back exactly what was read. A lookup by key gives the value of the
// key's last entry, which is the one a recorder meant when it wrote a key
// again.
class AdvTagList {
 public:
  void Add(const std::string& key, const std::string& value) {
    last_[key] = entries_.size();
    entries_.push_back({key, value});
  }

  // The value of the key's last entry, or null when no entry has the key.
  const std::string* Find(const std::string& key) const {
    const auto found = last_.find(key);
    return found == last_.end() ? nullptr : &entries_[found->second].value;
  }
  // The value of the key's last entry, or an empty text when there is none.
  std::string ValueOf(const std::string& key) const {
    const std::string* value = Find(key);
    return value != nullptr ? *value : std::string();
  }
  bool Contains(const std::string& key) const { return last_.count(key) != 0; }

  const std::vector<AdvTag>& entries() const { return entries_; }
  std::vector<AdvTag>::const_iterator begin() const { return entries_.begin(); }
  std::vector<AdvTag>::const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  void Clear() {
    entries_.clear();
    last_.clear();
  }

  // Equal lists have the same entries in the same order.
  bool operator==(const AdvTagList& other) const { return entries_ == other.entries_; }

 private:
  std::vector<AdvTag> entries_;
  std::map<std::string, size_t> last_;  // key -> position of its last entry
};

}  // namespace libtavrinfile
