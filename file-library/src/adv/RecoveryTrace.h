#pragma once

#include <cstdio>
#include <string>

namespace libtavrinfile {

// Where the index recovery tells what it finds: a stream the caller gave
// (the tool's standard error, a test's file), the library's log, or nowhere.
// The library itself never writes to standard output or error. Lines reach
// the log whole, each as an information line; a stream gets the text as it
// is formatted.
class RecoveryTrace {
 public:
  // A stream, not owned; null is silence. Implicit, so that a stream can be
  // passed wherever a trace is taken.
  RecoveryTrace(std::FILE* stream) : stream_(stream) {}  // NOLINT(google-explicit-constructor)
  static RecoveryTrace ToLog();

  RecoveryTrace(const RecoveryTrace& other) : stream_(other.stream_), toLog_(other.toLog_) {}
  RecoveryTrace& operator=(const RecoveryTrace& other);
  // A line begun but not ended is still logged.
  ~RecoveryTrace();

  bool silent() const { return stream_ == nullptr && !toLog_; }
  // Formats like printf; nothing is formatted while silent.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  RecoveryTrace() = default;
  void LogCompleteLines();

  std::FILE* stream_ = nullptr;
  bool toLog_ = false;
  std::string pending_;  // text for the log not yet ended by a line break
};

}  // namespace libtavrinfile
