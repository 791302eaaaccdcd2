#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A one-line progress bar on a terminal. On anything else (a file, a pipe, a
// test harness) it prints nothing, so logs stay clean.
class ProgressBar {
 public:
  ProgressBar(std::FILE* stream, std::string label, int64_t total);
  ~ProgressBar();

  void Update(int64_t done);
  // Ends the line; called by the destructor if not before.
  void Finish();

 private:
  std::FILE* stream_;
  std::string label_;
  int64_t total_;
  int lastPermille_ = -1;
  bool active_;
};
