// tavrin: inspects, repairs and exports ADV recordings from the command line. JSON goes to standard
// output, messages to standard error; exit status 0 on success, 1 when the
// file or frame is rejected, 2 on a usage error. With --verbose the library's
// log lines join the messages on standard error.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "DemoCommand.h"
#include "ExportCommand.h"
#include "FrameCommand.h"
#include "InfoCommand.h"
#include "InputEcho.h"
#include "Log.h"
#include "PathCheck.h"
#include "PartialFileCleanup.h"
#include "PhotometryCommand.h"
#include "RecoverCommand.h"
#include "TavrinVersion.h"
#include "WholeNumberCheck.h"

namespace {

constexpr int kUsageError = 2;

int Run(int argc, char** argv) {
  CLI::App app{"Inspects ADV (Astro Digital Video) recordings; prints JSON.", "tavrin"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tavrin ") + TAVRIN_VERSION, "Print the version and exit");
  bool verbose = false;
  app.add_flag("--verbose", verbose, "Also write the library's log (warnings, encoder messages) to standard error");
  // Lets --verbose follow the command as well as precede it.
  app.fallthrough();

  std::string path;
  std::string indexText;
  std::string pgmPath;
  std::string outputPath;
  std::string recoverText;
  bool fast = false;
  bool slow = false;
  bool compress = false;
  const auto recoverCheck = CLI::IsMember({"fast", "slow"});

  CLI::App* info = app.add_subcommand("info", "Header, layouts, tags, metadata and index of FILE");
  info->add_option("FILE", path, "ADV, SER or FITS recording")->required()->check(PathCheck::Recording());
  info->add_option("--recover", recoverText, "Rebuild a missing ADV index table first: fast or slow")
      ->check(recoverCheck);

  CLI::App* frame = app.add_subcommand("frame", "One frame of FILE's main stream");
  frame->add_option("FILE", path, "ADV, SER or FITS recording")->required()->check(PathCheck::Recording());
  frame->add_option("INDEX", indexText, "Frame index, counted from 0 (unlike export's --first/--last)")
      ->required();
  frame->add_option("--pgm", pgmPath, "Also write the frame as a 16-bit binary PGM")->check(PathCheck::Target());
  frame->add_option("--recover", recoverText, "Rebuild a missing index table first: fast or slow")
      ->check(recoverCheck);

  CLI::App* recover = app.add_subcommand("recover", "Rebuild FILE's index table and write the repaired file");
  recover->add_option("FILE", path, "ADV file")->required()->check(PathCheck::Recording());
  CLI::Option* fastFlag = recover->add_flag("--fast", fast, "Jump from frame to frame (equal frame sizes)");
  CLI::Option* slowFlag = recover->add_flag("--slow", slow, "Examine every byte (finds every frame)");
  fastFlag->excludes(slowFlag);
  recover->add_option("-o,--output", outputPath, "Repaired ADV file to write")->required()->check(PathCheck::Target());
  recover->add_flag("--compress", compress, "Store the frames Lagarith16-compressed");
  bool skipDamaged = false;
  recover->add_flag("--skip-damaged", skipDamaged,
                    "Leave out frames that cannot be read (listed on standard error and in the JSON) "
                    "instead of failing");

  ExportOptions exportOptions;
  CLI::App* exporter = app.add_subcommand("export", "Export a frame range of FILE to ADV, SER, FITS, AVI or MP4");
  exporter->add_option("FILE", exportOptions.path, "ADV, SER or FITS recording")->required()->check(PathCheck::Recording());
  exporter->add_option("--format", exportOptions.format, "Target format: adv, ser, fits, avi or mp4")
      ->required()
      ->check(CLI::IsMember({"adv", "ser", "fits", "avi", "mp4"}));
  exporter->add_option("-o,--output", exportOptions.output, "Target file; for fits a pattern with [FRAMENR]")
      ->required()
      ->check(PathCheck::Target());
  exporter->add_option("--first", exportOptions.first,
                       "First frame to export, counted from 1 (unlike frame's INDEX; default 1)")
      ->check(WholeNumberCheck::AtLeast(1));
  exporter->add_option("--last", exportOptions.last,
                       "Last frame to export, counted from 1, inclusive (default the last frame)")
      ->check(WholeNumberCheck::AtLeast(1));
  exporter->add_flag("--compress", exportOptions.compress, "adv: store the frames Lagarith16-compressed");
  exporter->add_option("--bitrate", exportOptions.bitRateKbit, "mp4: average bit rate in kbit/s (default 5000)")
      ->check(WholeNumberCheck::Between(1000, 20000));
  exporter->add_option("--time-scale", exportOptions.timeScale, "mp4: slow the video down by this factor (default 1)")
      ->check(WholeNumberCheck::Between(1, 100));
  exporter->add_option("--black", exportOptions.black,
                       "avi/mp4: black level of the rendering (default: 99.8 percentile of the first frame); "
                       "ser/fits: offset of the 16-bit mapping (default: values kept)")
      ->check(WholeNumberCheck::Between(0, 65535));
  exporter->add_option("--white", exportOptions.white,
                       "avi/mp4: white level of the rendering; ser/fits: the mapping's gain is white - black")
      ->check(WholeNumberCheck::Between(0, 65535));
  exporter->add_flag("--overflow", exportOptions.overflow, "avi/mp4: colour near-saturated pixels as the player does");
  exporter->add_flag("--skip-damaged", exportOptions.skipDamaged,
                     "Leave out frames that cannot be read (listed on standard error and in the JSON) "
                     "instead of failing at the first");
  // Hidden: 1 reads on the writing thread, to measure what reading ahead gains.
  exporter->add_option("--threads", exportOptions.threads, "Reading threads (default: one per core)")
      ->check(CLI::Range(1, 64))
      ->group("");

  PhotometryOptions photometryOptions;
  CLI::App* photometry = PhotometryCommand::AddTo(app, photometryOptions);

  CLI::App* demo = app.add_subcommand("demo", "Write the demo recording to OUT");
  demo->add_option("OUT", outputPath, "ADV file to write")->required()->check(PathCheck::Target());

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help exits 0 with the help on standard output; every other parse
    // failure is a usage error, whatever CLI11's own code for it.
    return app.exit(error) == 0 ? 0 : kUsageError;
  }
  // Standard output carries only the JSON, so the log never goes there.
  if (verbose) libtavrinbase::SetLogStream(stderr);

  const Recovery recovery = ParseRecovery(recoverText).value_or(Recovery::kNone);
  if (info->parsed()) return InfoCommand(path, recovery).Run(std::cout, std::cerr);
  if (frame->parsed()) {
    const std::optional<int64_t> index = FrameCommand::ParseIndex(indexText);
    if (!index) {
      std::cerr << "tavrin: INDEX must be a whole number, not " << InputEcho::Quoted(indexText) << "\n"
                << "Run with --help for more information.\n";
      return kUsageError;
    }
    return FrameCommand(path, *index, pgmPath, recovery).Run(std::cout, std::cerr);
  }
  if (recover->parsed()) {
    if (!fast && !slow) {
      std::cerr << "tavrin: recover needs --fast or --slow\nRun with --help for more information.\n";
      return kUsageError;
    }
    return RecoverCommand(path, fast ? Recovery::kFast : Recovery::kSlow, outputPath, compress, skipDamaged)
        .Run(std::cout, std::cerr);
  }
  if (exporter->parsed()) {
    const ExportCommand command(exportOptions);
    if (const std::string problem = command.UsageProblem(); !problem.empty()) {
      std::cerr << "tavrin: " << problem << "\nRun with --help for more information.\n";
      return kUsageError;
    }
    return command.Run(std::cout, std::cerr);
  }
  if (photometry->parsed()) return PhotometryCommand(photometryOptions).Run(std::cout, std::cerr);
  return DemoCommand(outputPath).Run(std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // An interrupted command must not leave a half-written file beside its
  // target; its old file was never touched.
  libtavrinbase::PartialFileCleanup::InstallSignalHandlers();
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
