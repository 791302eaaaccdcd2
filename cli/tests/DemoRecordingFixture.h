#pragma once

#include <string>

#include "ToolRunner.h"

// The demo recording that several suites read, written once: under ctest by
// the setup test cli_DemoRecording into the build tree (its folder in
// TAVRIN_DEMO_DIR), and when a test program runs by hand, once per process
// into a temp folder of its own.
class DemoRecordingFixture {
 public:
  // Writes the demo on first use when there is no ctest fixture.
  static const DemoRecordingFixture& Get();

  // The recording the demo command wrote.
  const std::string& path() const { return path_; }
  // What `tavrin demo` printed: exit status and the JSON report on standard
  // output (of the fixture's run: a failed fixture run stops the tests that
  // need it before they start).
  const ToolRunner::Output& run() const { return run_; }

 private:
  DemoRecordingFixture() = default;

  std::string path_;
  ToolRunner::Output run_;
};
