#pragma once

#include <string>

namespace tavrintest {

// A command run through the shell, for the external programs that judge the
// files the tests write (ffprobe, fitsverify, python3).
class ShellCommand {
 public:
  enum class Errors { kMerged, kDiscarded };

  struct Output {
    int status = -1;  // the exit status; -1 when the command did not exit normally
    std::string text;
  };

  // Runs `command` and collects its standard output; its standard error is
  // merged into the text (for messages on failure) or discarded (when the
  // text is parsed).
  static Output Run(const std::string& command, Errors errors = Errors::kMerged);

  // `text` as one shell word, whatever characters it holds.
  static std::string Quoted(const std::string& text);

  // Whether the shell finds the program `name`.
  static bool Available(const std::string& name);
};

}  // namespace tavrintest
