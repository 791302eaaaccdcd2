// tavrin: inspects ADV recordings from the command line. JSON goes to standard
// output, messages to standard error; exit status 0 on success, 1 when the
// file or frame is rejected, 2 on a usage error.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "DemoCommand.h"
#include "FrameCommand.h"
#include "InfoCommand.h"

namespace {

constexpr int kUsageError = 2;

int Run(int argc, char** argv) {
  CLI::App app{"Inspects ADV (Astro Digital Video) recordings; prints JSON.", "tavrin"};
  app.require_subcommand(1);

  std::string path;
  std::string indexText;
  std::string pgmPath;
  std::string outputPath;

  CLI::App* info = app.add_subcommand("info", "Header, layouts, tags, metadata and index of FILE");
  info->add_option("FILE", path, "ADV file")->required()->check(CLI::ExistingFile);

  CLI::App* frame = app.add_subcommand("frame", "One frame of FILE's main stream");
  frame->add_option("FILE", path, "ADV file")->required()->check(CLI::ExistingFile);
  frame->add_option("INDEX", indexText, "Frame index, counted from 0")->required();
  frame->add_option("--pgm", pgmPath, "Also write the frame as a 16-bit binary PGM");

  CLI::App* demo = app.add_subcommand("demo", "Write the demo recording to OUT");
  demo->add_option("OUT", outputPath, "ADV file to write")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help exits 0 with the help on standard output; every other parse
    // failure is a usage error, whatever CLI11's own code for it.
    return app.exit(error) == 0 ? 0 : kUsageError;
  }

  if (info->parsed()) return InfoCommand(path).Run(std::cout, std::cerr);
  if (frame->parsed()) {
    const std::optional<int64_t> index = FrameCommand::ParseIndex(indexText);
    if (!index) {
      std::cerr << "tavrin: INDEX must be a whole number, not \"" << indexText << "\"\n"
                << "Run with --help for more information.\n";
      return kUsageError;
    }
    return FrameCommand(path, *index, pgmPath).Run(std::cout, std::cerr);
  }
  return DemoCommand(outputPath).Run(std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int status = Run(argc, argv);
    // A full disk or a closed pipe must not pass for a complete document.
    if (!std::cout.flush()) {
      std::cerr << "tavrin: cannot write to standard output\n";
      return 1;
    }
    return status;
  } catch (const std::exception& error) {
    // Nothing below is expected to throw; a failed allocation is the one
    // realistic case, and it must not end in an abort.
    std::cerr << "tavrin: " << error.what() << "\n";
    return 1;
  }
}
