/*
 * Finds the hidden partial files of a folder by scanning only its direct entries, and checks for
 * the one that belongs to a given target name.
 */
#include "PartialFiles.h"

#include <algorithm>
#include <system_error>

namespace tavrintest {

namespace {
constexpr const char* kMarker = ".partial-";
}

std::vector<std::string> PartialFilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overloads keep the scan from throwing: a folder that cannot be opened gives an
  // empty list, and an error while stepping stops the scan with the names found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A name qualifies when it starts with a dot and holds ".partial-" anywhere after that.
    if (name.starts_with(".") && name.find(kMarker) != std::string::npos) names.push_back(name);
  }
  // Sorted, so the result does not depend on the order the directory lists its entries.
  std::sort(names.begin(), names.end());
  return names;
}

bool HasPartialFileOf(const std::filesystem::path& folder, const std::string& name) {
  // For the target "a.ser" the prefix is ".a.ser.partial-", so the partial files of other targets
  // do not match.
  const std::string prefix = "." + name + kMarker;
  const std::vector<std::string> names = PartialFilesIn(folder);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(prefix); });
}

}  // namespace tavrintest
