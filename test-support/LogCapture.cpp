/*
 * Installs itself as the library's log sink for its lifetime and keeps each line's text without
 * its stamp; a mutex guards the list, and Lines returns a copy taken under that lock.
 */
#include "LogCapture.h"

namespace tavrintest {

LogCapture::LogCapture() { libtavrinbase::SetLogSink(this); }

LogCapture::~LogCapture() { libtavrinbase::SetLogSink(nullptr); }

void LogCapture::WriteLine(const char* /*stamp*/, const char* text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  lines_.emplace_back(text);
}

std::vector<std::string> LogCapture::Lines() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

}  // namespace tavrintest
