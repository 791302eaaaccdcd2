/*
 * Sends recovery text to the caller's stream as it is formatted, or, with no stream but the log
 * chosen, buffers it and passes each whole line to the log with an information prefix. The
 * destructor ends and logs a line left unfinished.
 */
#include "RecoveryTrace.h"

#include <cstdarg>
#include <vector>

#include "Log.h"

namespace libtavrinfile {

RecoveryTrace RecoveryTrace::ToLog() {
  RecoveryTrace trace;
  trace.toLog_ = true;
  return trace;
}

RecoveryTrace& RecoveryTrace::operator=(const RecoveryTrace& other) {
  if (this != &other) {
    // Pending text is not copied, so a partial line is logged by only one trace.
    pending_.clear();
    stream_ = other.stream_;
    toLog_ = other.toLog_;
  }
  return *this;
}

RecoveryTrace::~RecoveryTrace() {
  if (toLog_ && !pending_.empty()) {
    pending_.push_back('\n');
    LogCompleteLines();
  }
}

void RecoveryTrace::Print(const char* format, ...) {
  if (silent()) return;
  std::va_list arguments;
  va_start(arguments, format);
  if (stream_ != nullptr) {
    std::vfprintf(stream_, format, arguments);
    va_end(arguments);
    return;
  }
  std::va_list again;
  // The sizing call uses up a va_list, so the second pass needs its own copy.
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length > 0) {
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    pending_.append(text.data(), static_cast<size_t>(length));
  }
  va_end(again);
  LogCompleteLines();
}

void RecoveryTrace::LogCompleteLines() {
  size_t begin = 0;
  for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', begin)) {
    // An empty line (the break before "recovery cancelled") carries nothing.
    if (end > begin) {
      const std::string line = "I recovery: " + pending_.substr(begin, end - begin);
      libtavrinbase::Log(line.c_str());
    }
    begin = end + 1;
  }
  pending_.erase(0, begin);
}

}  // namespace libtavrinfile
