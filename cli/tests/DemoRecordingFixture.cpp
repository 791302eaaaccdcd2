/*
 * Makes the shared demo recording once per process. Under ctest it adopts the recording and report
 * a setup step left in TAVRIN_DEMO_DIR; otherwise it runs the tool into a private temp folder.
 */
#include "DemoRecordingFixture.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FileContents.h"
#include "TempDir.h"

const DemoRecordingFixture& DemoRecordingFixture::Get() {
  // A function-local static is initialised once, even if several threads call Get() at the same
  // time.
  static const std::unique_ptr<DemoRecordingFixture> demo = [] {
    std::unique_ptr<DemoRecordingFixture> made(new DemoRecordingFixture());
    if (const char* folder = std::getenv("TAVRIN_DEMO_DIR"); folder != nullptr && *folder != '\0') {
      // Written by cli/tests/WriteDemoRecording.cmake: the recording and the
      // tool's standard output beside it.
      made->path_ = std::string(folder) + "/demo.adv";
      const std::string report = std::string(folder) + "/demo.json";
      // Without both files only err is set, and the exit-status check in the suites' SetUp reports
      // it.
      if (std::filesystem::exists(made->path_) && std::filesystem::exists(report)) {
        made->run_.exitStatus = 0;
        made->run_.out = tavrintest::ReadFileText(report);
      } else {
        made->run_.err = "no demo recording in " + std::string(folder) + ": the setup test cli_DemoRecording did not run";
      }
      return made;
    }
    // Static, so the folder and the demo file in it last for the rest of the process.
    static tavrintest::TempDir ownFolder;
    made->path_ = ownFolder.File("demo.adv");
    made->run_ = ToolRunner::Run({"demo", made->path_}, ownFolder.Path().string());
    return made;
  }();
  return *demo;
}
