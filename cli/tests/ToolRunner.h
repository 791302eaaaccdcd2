#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Runs the built `tavrin` tool as a child process, without a shell, and
// collects what it printed.
class ToolRunner {
 public:
  struct Output {
    int exitStatus = -1;  // -1 when the tool did not exit normally
    std::string out;
    std::string err;

    // Standard output parsed with key order kept; null when it is not JSON.
    nlohmann::ordered_json Json() const;
  };

  // `scratchFolder` receives the captured output files.
  static Output Run(const std::vector<std::string>& arguments, const std::string& scratchFolder);
};
