#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrintest {

// The keys of a JSON object in the order they were written.
std::vector<std::string> KeysOf(const nlohmann::ordered_json& object);

}  // namespace tavrintest
