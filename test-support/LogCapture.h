#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Log.h"

namespace tavrintest {

// Receives the library's log while it lives: attached on construction in
// place of any stream or sink, detached on destruction. Keeps each line's
// text without its time stamp ("W ...", "I ...").
class LogCapture final : public libtavrinbase::ILogSink {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() override;

  void WriteLine(const char* stamp, const char* text) override;
  std::vector<std::string> Lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tavrintest
