#pragma once

#include <iosfwd>
#include <string>

// `tavrin demo OUT.adv`: writes the demo recording, replacing any file there.
class DemoCommand {
 public:
  explicit DemoCommand(std::string outputPath) : outputPath_(std::move(outputPath)) {}

  // Exit status: 0 written, 1 when the target cannot be written.
  int Run(std::ostream& out, std::ostream& err) const;

 private:
  std::string outputPath_;
};
