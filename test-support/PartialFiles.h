#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrintest {

// The names in `folder` (not below it) that a durable write leaves only while
// it runs: ".NAME.partial-XXXXXX". Empty after every finished, failed or
// killed write.
std::vector<std::string> PartialFilesIn(const std::filesystem::path& folder);

// Whether `folder` holds the partial file of target `name` right now.
bool HasPartialFileOf(const std::filesystem::path& folder, const std::string& name);

}  // namespace tavrintest
